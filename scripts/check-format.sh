#!/usr/bin/env bash
# The C and C++ sources in the house layout (.clang-format at the top).
#
#   scripts/check-format.sh            lists every file that has drifted; fails when one has
#   scripts/check-format.sh --fix      formats those files in place
#   scripts/check-format.sh FILE...    the same for the files named only (also with --fix)
#
# A few files keep a hand layout that clang-format would undo (the UTF-8 decoder's chained
# conditions and the table of its tests); they are listed in `kept` and left alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

kept=(
  device/core/support/wide_string.cpp
  tests/kernel/wide_string_test.cpp
)

fix=no
if [ "${1:-}" = --fix ]; then
  fix=yes
  shift
fi
format=$(command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format is not installed (scripts/debian-packages.txt)" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  files=("$@")
elif git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o -type f \
                         \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) \
                         -print | sed 's|^\./||' | sort)
fi

checked=()
for file in "${files[@]}"; do
  skip=no
  for k in "${kept[@]}"; do [ "$file" = "$k" ] && skip=yes; done
  [ $skip = yes ] || checked+=("$file")
done
[ ${#checked[@]} -gt 0 ] || exit 0

# One clang-format per file, several at once; each prints the name of a file that drifted.
mapfile -t drifted < <(printf '%s\0' "${checked[@]}" |
  xargs -0 -n 1 -P "$(nproc)" sh -c \
    '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' "$format" | sort)

if [ ${#drifted[@]} -eq 0 ]; then
  echo "check-format: ${#checked[@]} files in the house layout"
  exit 0
fi
if [ $fix = yes ]; then
  "$format" -i "${drifted[@]}"
  printf 'check-format: formatted %s\n' "${drifted[@]}"
  exit 0
fi
printf 'check-format: %s is not in the house layout\n' "${drifted[@]}" >&2
echo "check-format: ${#drifted[@]} file(s); scripts/check-format.sh --fix formats them" >&2
exit 1
