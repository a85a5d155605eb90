#!/usr/bin/env bash
# Checks that every tracked C and C++ file is in the house layout (.clang-format): prints each
# line that clang-format would change and fails when there is one. Installs clang-format from
# Debian packages when it is missing. To put a file in the layout: clang-format -i FILE
# Usage: scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh format
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- '*.c' '*.h' '*.cpp' '*.hpp')
if [ ${#files[@]} -eq 0 ]; then
  echo "scripts/check_format.sh: no tracked C or C++ files found (not a git checkout?)" >&2
  exit 2
fi
clang-format --dry-run -Werror "${files[@]}"
echo "layout: ${#files[@]} C and C++ files as clang-format $(clang-format --version |
  sed -E 's/.*version ([0-9.]+).*/\1/') lays them out"
