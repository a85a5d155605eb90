#!/usr/bin/env bash
# Checks the direction of calls between the source folders: every #include "folder/..." in
# src/ and standin/ must name a folder that the including folder may call. A lower folder
# that includes a higher one is reported with its file and line.
# Usage: scripts/check_layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# folder: the folders it may include besides itself ("heap" is platform/heap.hpp alone).
declare -A allowed=(
  [host]="input wind rotor model platform"
  [input]="model platform"
  [wind]="fft model platform"
  [rotor]="model platform"
  [model]="platform"
  [fft]="heap"
  [platform]=""
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "src/$folder" ] || continue
  while IFS=: read -r file line target; do
    to=${target%%/*}
    [ "$to" = "$folder" ] && continue
    ok=no
    for a in ${allowed[$folder]}; do
      if [ "$a" = "$to" ] || { [ "$a" = heap ] && [ "$target" = platform/heap.hpp ]; }; then
        ok=yes
      fi
    done
    if [ "$ok" = no ]; then
      echo "$file:$line: src/$folder may not include $target"
      status=1
    fi
  done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+/' "src/$folder"/* |
             sed -E 's/^([^:]+):([0-9]+):.*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1:\2:\3/')
done

# The stand-in loads the library at run time: it sees the public header and nothing of src/.
while IFS=: read -r file line text; do
  echo "$file:$line: the stand-in may include only the public header, not $text"
  status=1
done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]*(src|\.\.)/' standin/* || true)

if [ $status -eq 0 ]; then echo "include directions: no folder includes one above it"; fi
exit $status
