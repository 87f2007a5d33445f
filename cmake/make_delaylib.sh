#!/bin/sh
# Makes the delay-load object for the system DLLs from MinGW-w64's ordinary
# import libraries. For each function an import library exports it emits
#   _Name@N          a stub that jumps through the import slot,
#   __imp__Name@N    the slot, first pointing at a resolver thunk,
# and the thunk calls batkit_delay_resolve (src/win32/delay_load_win.cpp),
# which loads the DLL, looks the function up, stores it in the slot and
# jumps to it. A function that cannot be found behaves as one that returns
# 0 (its stdcall argument bytes are popped). Each function sits in its own
# sections so that the linker keeps only those that are called. A name that
# two DLLs export belongs to the one listed first.
# usage: make_delaylib.sh NM AS OUTPUT_OBJECT IMPORT_LIB DLL_NAME [IMPORT_LIB DLL_NAME ...]
set -eu
nm=$1 as=$2 out=$3
shift 3
src="$out.s"
seen="$out.seen"
: > "$seen"
: > "$src"
while [ $# -ge 2 ]; do
  implib=$1 dll=$2
  shift 2
  tag=$(printf '%s' "$dll" | tr -c 'A-Za-z0-9_\n' '_')
  "$nm" -g --defined-only "$implib" 2>/dev/null |
    sed -n 's/^[0-9a-fA-F]* T _\([A-Za-z_][A-Za-z0-9_]*\(@[0-9]*\)\{0,1\}\)$/\1/p' | sort -u |
    grep -vxFf "$seen" > "$seen.new" || true
  cat "$seen.new" >> "$seen"
  {
    printf '\t.section .rdata$dl_%s,"dr"\n' "$tag"
    printf 'dlname_%s:\n\t.asciz "%s"\n' "$tag" "$dll"
    while read -r sym; do
      name=${sym%@*}
      case "$sym" in *@*) pop=${sym#*@} ;; *) pop=0 ;; esac
      [ -n "$pop" ] || pop=0
      id="${tag}_$(printf '%s' "$sym" | tr '@' '_')"
      printf '\t.section .text$dl_%s,"xr"\n' "$id"
      printf '\t.globl _%s\n_%s:\n\tjmp *__imp__%s\n' "$sym" "$sym" "$sym"
      printf 'dlres_%s:\n\tpushl $dlfail_%s\n\tpushl $dlstr_%s\n\tpushl $__imp__%s\n\tpushl $dlname_%s\n' \
        "$id" "$id" "$id" "$sym" "$tag"
      printf '\tcall _batkit_delay_resolve\n\taddl $16, %%esp\n\tjmp *%%eax\n'
      printf 'dlfail_%s:\n\txorl %%eax, %%eax\n' "$id"
      if [ "$pop" -gt 0 ]; then printf '\tret $%s\n' "$pop"; else printf '\tret\n'; fi
      printf '\t.section .data$dl_%s,"dw"\n\t.balign 4\n' "$id"
      printf '\t.globl __imp__%s\n__imp__%s:\n\t.long dlres_%s\n' "$sym" "$sym" "$id"
      printf '\t.section .rdata$dl_%s,"dr"\n' "$id"
      printf 'dlstr_%s:\n\t.asciz "%s"\n' "$id" "$name"
    done < "$seen.new"
  } >> "$src"
done
rm -f "$seen" "$seen.new"
"$as" --32 -o "$out" "$src"
