#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer. Arrows
# point down only:
#   views (ui) -> app -> services, serverconfig, database, tools -> stack -> core -> platform
# Folders of one row may include each other. Prints each offending file, line
# and include.
set -euo pipefail
cd "$(dirname "$0")/.."

rank_of() {
  case "$1" in
    platform) echo 0 ;;
    core) echo 1 ;;
    stack) echo 2 ;;
    services | serverconfig | database | tools) echo 3 ;;
    app) echo 4 ;;
    ui) echo 5 ;;
    *) echo "" ;;
  esac
}

status=0
checked=0
while IFS= read -r -d '' file; do
  folder=${file#src/}
  folder=${folder%%/*}
  own=$(rank_of "$folder")
  if [[ -z "$own" ]]; then
    echo "check-layers: $file lies in src/$folder/, which is in no layer" >&2
    status=1
    continue
  fi
  checked=$((checked + 1))
  # Project headers are included with quotes and a folder: "core/Text.h".
  while IFS=: read -r line include; do
    target=${include#*\"}
    target=${target%%/*}
    if [[ "$target" == ".." ]]; then
      echo "check-layers: $file:$line includes \"${include#*\"}: name the folder below src/ instead" >&2
      status=1
      continue
    fi
    rank=$(rank_of "$target")
    [[ -z "$rank" ]] && continue  # a header of the same folder or a library
    if ((rank > own)); then
      echo "check-layers: $file:$line includes \"${include#*\"}: src/$folder/ may not include src/$target/" >&2
      status=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/' "$file" | sed -E 's/^([0-9]+):.*include[[:space:]]*"/\1:"/')
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((checked == 0)); then
  echo "check-layers: no sources found under src/" >&2
  exit 1
fi
if ((status != 0)); then
  echo "check-layers: includes against the layers (see above)" >&2
  exit 1
fi
echo "check-layers: $checked files, every include points down"
