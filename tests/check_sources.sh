#!/bin/sh
# Rules of the source tree that no compiler checks: only the settings
# module reads the environment.
src="$1/src"
found=$(grep -rn -E 'GetEnvironmentVariable|getenv|GetEnvironmentStrings' "$src" | grep -v "^$src/settings/")
if [ -n "$found" ]; then
  echo "the environment is read outside src/settings/:" >&2
  echo "$found" >&2
  exit 1
fi
