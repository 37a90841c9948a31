#!/usr/bin/env bash
# Checks a demo bundle folder with the panel's own rule before anything is
# built: the panel refuses to run from a folder whose real path (symbolic
# links followed, as the running program sees its place) holds anything but
# ASCII letters, digits, underscores and slashes. A refused folder gets the
# panel's own message, from the same language files, on stderr.
#
#   scripts/check-bundle-folder.sh [--quiet] FOLDER
#
# Exit status 0: the panel accepts FOLDER; 1: it refuses it (--quiet: no
# message). TVDEMO_LANGUAGE (zh_cn, zh_tw, en) chooses the language; the
# panel says it in zh_cn at startup, so that is the default.
set -euo pipefail
export LC_ALL=C
shopt -u patsub_replacement 2>/dev/null || true
root=$(cd "$(dirname "$0")/.." && pwd)
quiet=0
if [[ ${1:-} == --quiet ]]; then quiet=1; shift; fi
folder=${1:?usage: check-bundle-folder.sh [--quiet] FOLDER}
language=${TVDEMO_LANGUAGE:-zh_cn}
language_file=$root/bundle/runner/languages/$language.ini
[[ -r $language_file ]] || { echo "check-bundle-folder.sh: no language file $language_file" >&2; exit 2; }

# The panel's location: the real folder of its executable, with a slash.
real=$(realpath -m -- "$folder")
location=${real%/}/

# The first refused byte, and its UTF-8 character (as the panel decodes it).
fault=-1
for ((at = 0; at < ${#location}; at++)); do
  case ${location:at:1} in
    [A-Za-z0-9_/]) ;;
    *) fault=$at; break ;;
  esac
done
((fault < 0)) && exit 0
((quiet)) && exit 1

byte() { printf '%d' "'${location:$1:1}"; }
# A text of [message] in the language file (trimmed as the panel's reader does).
text() {
  local line value
  line=$(sed -n '/^[[:space:]]*\[message\]/,/^[[:space:]]*\[/{/^[[:space:]]*'"$1"'[[:space:]]*=/p;}' "$language_file" | head -n 1)
  value=${line#*=}
  value=${value#"${value%%[! ]*}"}
  printf '%s' "${value%"${value##*[! ]}"}"
}
# The panel's FormatText for %s and %d: each argument in turn, never re-read.
format() {
  local rest=$1 out= arg
  shift
  for arg in "$@"; do
    [[ $rest == *%[sd]* ]] || break
    local head=${rest%%%[sd]*}
    out+=$head$arg
    rest=${rest:${#head}+2}
  done
  printf '%s' "$out$rest"
}

c=$(byte "$fault")
length=1
code=$c
if ((c >= 0x80)); then
  extra=$(( (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 0 ))
  code=$(( extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07) ))
  whole=$(( extra > 0 && fault + extra < ${#location} ))
  for ((k = 1; whole && k <= extra; k++)); do
    next=$(byte $((fault + k)))
    whole=$(( (next & 0xC0) == 0x80 ))
    code=$(( (code << 6) | (next & 0x3F) ))
  done
  if ((whole)); then length=$((extra + 1)); else code=0; fi
fi
shown=${location:fault:length}
((code >= 0x20 && code < 0x7F || code >= 0xA0)) || shown='?'

case $code in
  32) name=$(text characterSpace) ;;
  46) name=$(text characterDot) ;;
  45) name=$(text characterHyphen) ;;
  *)
    if ((code >= 0x21 && code < 0x7F)); then
      name=$(format "$(text characterOther)" "$shown")
    else
      if ((code == 0)); then hex=$(printf '0x%02X' "$c"); else hex=$(printf 'U+%04X' "$code"); fi
      if ((code != 0 && code < 0x80)); then
        name=$(format "$(text characterOther)" "$hex")
      else
        name=$(format "$(text characterNonAscii)" "$shown" "$hex")
      fi
    fi ;;
esac

marked=${location:0:fault}$(format "$(text wrongAppLocationMark)" "$shown")${location:fault+length}
{
  text wrongAppLocationPath
  printf '\n\n%s\n' "$(format "$(text wrongAppLocationFolder)" "$marked")"
  printf '%s\n' "$(format "$(text wrongAppLocationCharacter)" $((fault + 1)) "$name")"
  printf '%s\n' "$(format "$(text wrongAppLocationMovePosix)" /opt/tvbundle/ tvpanel)"
} >&2
exit 1
