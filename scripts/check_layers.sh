#!/usr/bin/env bash
# The direction of calls between the source folders, in words. Every #include of a folder in
# src/ must name its own folder or one that the including folder may call (the table below),
# by the folder and the file, without "..": a lower folder that includes a higher one is
# reported with its file and line. The build enforces the table as well (each folder's include
# path holds only the headers it may see; tests/layers/ tries it); what no include path can
# stop is a name relative to the including file ("../wind/timgen.hpp"), which this refuses.
# The stand-in sees the public header and the elementary kernels alone.
# Usage: scripts/check_layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# folder: the folders it may include besides itself ("heap" is platform/heap.hpp alone).
declare -A allowed=(
  [host]="input wind rotor model platform elementary"
  [input]="model platform elementary"
  [wind]="fft model platform elementary"
  [rotor]="model platform elementary"
  [model]="platform elementary"
  [fft]="heap elementary"
  [platform]="elementary"
  [elementary]=""
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "src/$folder" ] || continue
  while IFS=: read -r file line kind target; do
    to=${target%%/*}
    # In angle brackets only a name that starts with a folder of ours is ours.
    [ "$kind" = '<' ] && [ ! -d "src/$to" ] && [ "$to" != .. ] && continue
    case "/$target/" in
    */../*)
      echo "$file:$line: src/$folder may not include $target: an include names a folder and a file, without '..'"
      status=1
      continue
      ;;
    esac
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
  done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+/|<[^>]+/)' "src/$folder"/* |
             sed -E 's/^([^:]+):([0-9]+):.*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">].*/\1:\2:\3:\4/')
done

# The stand-in loads the library at run time: of src/ it sees the elementary kernels alone,
# besides the public header.
while IFS=: read -r file line text; do
  echo "$file:$line: the stand-in may include only the public header and elementary/, not $text"
  status=1
done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]*(src|\.\.)/' standin/* || true)
for folder in src/*/; do
  folder=$(basename "$folder")
  [ "$folder" = elementary ] && continue
  while IFS=: read -r file line text; do
    echo "$file:$line: the stand-in may include only the public header and elementary/, not $text"
    status=1
  done < <(grep -Hn -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$folder/" standin/* || true)
done

if [ $status -eq 0 ]; then echo "include directions: no folder includes one above it"; fi
exit $status
