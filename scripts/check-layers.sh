#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer that its own does
# not build on. The layers and what each builds on are the rows of
# src/layers.txt, the table from which CMake makes one library per layer; a
# layer may include its own folder and, through the rows, every layer below.
# The build refuses the same includes (a higher layer's header is not on the
# include path); this check is the fast first one and names every offence:
# file, line and include.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below=()   # folder -> the folders it builds on directly
folders=()
while read -r folder _library rest; do
  [[ -z "$folder" || "$folder" == \#* ]] && continue
  folders+=("$folder")
  below[$folder]="$rest"
done <src/layers.txt

# Longest folder of the table that holds the path (ui/qt before ui), or empty.
layer_of() {
  local path=$1 best="" folder
  for folder in "${folders[@]}"; do
    if [[ "$path" == "$folder"/* && ${#folder} -gt ${#best} ]]; then best=$folder; fi
  done
  echo "$best"
}

# Every folder a layer may include: itself and what it builds on, transitively.
declare -A allowed=()
for folder in "${folders[@]}"; do
  reach=" $folder " todo=(${below[$folder]})
  while ((${#todo[@]})); do
    next=${todo[0]}
    todo=("${todo[@]:1}")
    if [[ -z "${below[$next]+set}" ]]; then
      echo "check-layers: src/layers.txt: $folder builds on $next, which has no row" >&2
      exit 1
    fi
    [[ "$reach" == *" $next "* ]] && continue
    reach+="$next "
    todo+=(${below[$next]})
  done
  allowed[$folder]=$reach
done

status=0
checked=0
while IFS= read -r -d '' file; do
  own=$(layer_of "${file#src/}")
  if [[ -z "$own" ]]; then
    echo "check-layers: $file lies in no layer of src/layers.txt" >&2
    status=1
    continue
  fi
  checked=$((checked + 1))
  # Project headers are included with quotes and a folder: "core/Text.h".
  while IFS=: read -r line include; do
    target=${include#*\"}
    if [[ "${target%%/*}" == ".." ]]; then
      echo "check-layers: $file:$line includes \"$target: name the folder below src/ instead" >&2
      status=1
      continue
    fi
    layer=$(layer_of "$target")
    [[ -z "$layer" ]] && continue  # a header of the same folder or a library
    if [[ "${allowed[$own]}" != *" $layer "* ]]; then
      echo "check-layers: $file:$line includes \"$target: src/$own/ does not build on src/$layer/" >&2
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
