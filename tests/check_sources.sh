#!/bin/sh
# Rules of the source tree that no compiler checks: only the settings
# module reads the environment, includes run one way down the folder
# order that docs/design.md states, and the docs name no path that is gone.
root=$(cd "$1" && pwd)
src="$root/src"
status=0

found=$(grep -rn -E 'GetEnvironmentVariable|getenv|GetEnvironmentStrings' "$src" | grep -v "^$src/settings/")
if [ -n "$found" ]; then
  echo "the environment is read outside src/settings/:" >&2
  echo "$found" >&2
  status=1
fi

# The order is the list after the words "The folders in include order" in
# the design notes: one line per rank, from the top, "- `a`, `b`".
# Ranks are printed as "folder rank" lines.
order=$(awk '
  !inlist && /The folders in include order/ { inlist = 1; next }
  inlist && /^- / {
    rank++
    line = $0
    while (match(line, /`[^`]+`/)) {
      print substr(line, RSTART + 1, RLENGTH - 2), rank
      line = substr(line, RSTART + RLENGTH)
    }
    next
  }
  inlist && rank > 0 && !/^- / { exit }
' "$root/docs/design.md")
if [ -z "$order" ]; then
  echo "docs/design.md states no folder order (a list after the words \"The folders in include order\")" >&2
  exit 1
fi

# Every quoted include whose first part is a folder of src/ ("io/...")
# must name the file's own folder or one of a later rank. The start-up,
# frontend/main.cpp, is the one file allowed to read settings/ as well.
folders=$(cd "$src" && find . -mindepth 1 -type d | sed 's|^\./||')
found=$(cd "$src" && find . -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort |
  while read -r file; do
    file=${file#./}
    grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' "$file" | sed "s|^|$file:|"
  done |
  awk -v order="$order" -v folders="$folders" '
    BEGIN {
      n = split(order, lines, "\n")
      for (i = 1; i <= n; i++) { split(lines[i], f, " "); rank[f[1]] = f[2] }
      n = split(folders, dirs, "\n")
      for (i = 1; i <= n; i++) {
        known[dirs[i]] = 1
        if (!(dirs[i] in rank)) print "src/" dirs[i] ": a folder the order in docs/design.md does not place"
      }
    }
    {
      file = $0; sub(/:.*/, "", file)
      from = file; sub(/\/[^\/]*$/, "", from)
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
      to = target; sub(/\/[^\/]*$/, "", to)
      top = to; sub(/\/.*/, "", top)
      if (!(top in known)) next          # a dependency header ("minizip/zip.h")
      if (to == from) next
      if (file == "frontend/main.cpp" && to == "settings") next
      if (!(to in rank)) print "src/" file " includes " target ": no folder src/" to
      else if (rank[to] <= rank[from])
        print "src/" file " includes " target ": src/" to " is not below src/" from " in the folder order"
    }')
if [ -n "$found" ]; then
  echo "includes against the folder order of docs/design.md:" >&2
  echo "$found" >&2
  status=1
fi

# Every path of the tree that the README and the notes name in backticks
# is there (a pattern matches something), so a moved file cannot leave
# them pointing at its old place. Placeholders (<suite>, NAME, foo) are
# no paths.
found=$(for doc in README.md docs/*.md; do
  grep -o '`[^` ]*`' "$root/$doc" | tr -d '`' | grep -E '^(src|tests|bench|scripts|cmake|docs|res)/' | sort -u |
    while read -r path; do
      case $path in *'<'*|*NAME*|*foo*) continue ;; esac
      set -- "$root"/$path
      [ -e "$1" ] || echo "$doc: $path"
    done
done)
if [ -n "$found" ]; then
  echo "paths the docs name that are not in the tree:" >&2
  echo "$found" >&2
  status=1
fi
exit $status
