# Fetching Debian source packages (sourced by the set-up steps and by
# scripts/peers, not run on its own).
#   source_package_fetch NAME WORKDIR [VERSION]
# fetches the source package NAME into the empty folder WORKDIR and unpacks
# it there with its Debian patches applied; prints the version it got. It
# tries VERSION (default: the newest source apt knows), then the other
# versions of the same upstream release, newest first; a mirror that
# lacks one file of a version (a security update whose .dsc is missing, say)
# is served by putting that version together from the pieces it has.
# Enables the deb-src form of the machine's own apt sources first when none
# is enabled.

source_package_sudo=()
[ "$(id -u)" -eq 0 ] || source_package_sudo=(sudo)

source_package_has_deb_src() {
  grep -rqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -rqsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}

source_package_enable_deb_src() {
  source_package_has_deb_src && return 0
  echo "enabling deb-src entries derived from the existing apt sources" >&2
  local f out lines
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in */batkit-src-*) continue ;; esac
    out="/etc/apt/sources.list.d/batkit-src-$(basename "$f")"
    # Each deb822 stanza of type deb, with its type turned into deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" |
      "${source_package_sudo[@]}" tee "$out" >/dev/null
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    case "$f" in */batkit-src-*) continue ;; esac
    lines=$(sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f")
    [ -n "$lines" ] || continue
    printf '%s\n' "$lines" | "${source_package_sudo[@]}" tee "/etc/apt/sources.list.d/batkit-src-$(basename "$f")" >/dev/null
  done
  "${source_package_sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300
}

# The versions of source package $1 that apt knows, newest first.
source_package_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort -r -V
}

# Unpacks the pieces of version $2 of $1 found in the current folder or
# downloadable one by one: an upstream tarball and a debian tarball (of
# this version or, failing that, of another revision of the same upstream
# version), the patches of debian/patches/series applied in order.
source_package_assemble() {  # name version
  local name=$1 version=$2 v orig debian src p
  for v in "$version" $(source_package_versions "$name"); do
    [ "${v%-*}" = "${version%-*}" ] || continue
    apt-get source -qq --download-only "$name=$v" >/dev/null 2>&1 || true
  done
  orig=$(ls ./*.orig.tar.* 2>/dev/null | head -n1)
  debian=$(ls ./*"${version#*:}".debian.tar.* 2>/dev/null | head -n1)
  [ -n "$debian" ] || debian=$(ls ./*.debian.tar.* 2>/dev/null | sort -r -V | head -n1)
  [ -n "$orig" ] && [ -n "$debian" ] || return 1
  src="$name-assembled"
  mkdir "$src"
  tar -xf "$orig" -C "$src" --strip-components=1 || return 1
  tar -xf "$debian" -C "$src" || return 1
  if [ -f "$src/debian/patches/series" ]; then
    while read -r p _; do
      case "$p" in ''|'#'*) continue ;; esac
      patch -d "$src" -p1 -s -N <"$src/debian/patches/$p" >/dev/null || return 1
    done <"$src/debian/patches/series"
  fi
  echo "$(basename "$debian" | sed 's/\.debian\.tar\..*//; s/^[^_]*_//')"
}

source_package_fetch() {  # name workdir [version]
  local name=$1 work=$2 version=${3:-} v upstream candidates
  source_package_enable_deb_src
  # Source lists enabled but never fetched: fetch them once.
  [ -n "$(source_package_versions "$name")" ] ||
    "${source_package_sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300 >/dev/null 2>&1 || true
  [ -n "$version" ] || version=$(source_package_versions "$name" | head -n1)
  [ -n "$version" ] || return 1
  upstream=${version%-*}
  candidates=$(source_package_versions "$name" | while read -r v; do
    [ "${v%-*}" = "$upstream" ] && [ "$v" != "$version" ] && echo "$v"; done || true)
  for v in "$version" $candidates; do
    (cd "$work" && find . -mindepth 1 -delete && apt-get source -qq "$name=$v" >/dev/null 2>&1) &&
      { echo "$v"; return 0; }
  done
  (cd "$work" && find . -mindepth 1 -delete && source_package_assemble "$name" "$version")
}
