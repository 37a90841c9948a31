#!/usr/bin/env bash
# Makes the Windows release: dist/tvpanel-<version>-windows.zip holding
# x64\tvpanel.exe, x86\tvpanel.exe, runner\languages\{zh_cn,zh_tw,en}.ini,
# README.txt and SHA256SUMS (of those files), and dist/SHA256SUMS (of the zip).
#
#   scripts/release-windows.sh                 from the last commit; the tree must be clean
#   --arch win64|win32                         only this program (repeatable; default both)
#   --dist DIR                                 where the zip goes (default dist/)
#   --work DIR                                 where the source copy is built (default: a new
#                                              temporary folder, removed at the end)
#   --worktree                                 build the working tree's files instead of the
#                                              last commit (scripts/test-reproducible.sh)
#
# Both programs are built from a fresh copy of the source (git archive), without
# ccache, by that copy's scripts/build-windows.sh (which checks the imports and
# the manifest). The build is reproducible: the same commit gives the same bytes
# in any folder at any time (SOURCE_DATE_EPOCH is the commit's time, the toolchain
# maps the folders away and writes no link time), and so does the zip (fixed
# order, dates and attributes).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arches=()
dist=dist
work=
worktree=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --arch) arches+=("$2"); shift ;;
    --dist) dist=$2; shift ;;
    --work) work=$2; shift ;;
    --worktree) worktree=1 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "release-windows.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[[ ${#arches[@]} -gt 0 ]] || arches=(win64 win32)
for arch in "${arches[@]}"; do
  [[ $arch == win64 || $arch == win32 ]] || { echo "release-windows.sh: no architecture $arch" >&2; exit 2; }
done

if (( ! worktree )) && [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "release-windows.sh: the tree has changes; a release is built from a commit (commit or stash them)" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}
# Compiled here, not taken from a cache filled by other builds.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export CCACHE_DISABLE=1
# Everything that could vary with the machine's settings.
export LC_ALL=C TZ=UTC
umask 022

if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/tvpanel-release.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work" "$dist"
dist=$(cd "$dist" && pwd)
src=$work/tvpanel
rm -rf "$src"
mkdir -p "$src"
if (( worktree )); then
  # The files a commit would hold now: tracked and new ones, not the ignored.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"
else
  git archive --format=tar HEAD | tar -xf - -C "$src"
fi

(cd "$src" && for arch in "${arches[@]}"; do scripts/build-windows.sh --arch "$arch"; done)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$src/build-${arches[0]}/CMakeCache.txt")
[[ -n $version ]] || { echo "release-windows.sh: CMake names no project version" >&2; exit 1; }

# The zip's contents, laid out as the bundle takes them.
stage=$work/stage
rm -rf "$stage"
mkdir -p "$stage/runner/languages"
for arch in "${arches[@]}"; do
  folder=x64
  [[ $arch == win32 ]] && folder=x86
  mkdir -p "$stage/$folder"
  cp "$src/build-$arch/tvpanel.exe" "$stage/$folder/tvpanel.exe"
done
cp "$src"/bundle/runner/languages/{zh_cn,zh_tw,en}.ini "$stage/runner/languages/"
sed "s/@VERSION@/$version/g" "$src/scripts/release-README.txt" | sed 's/$/\r/' >"$stage/README.txt"
(cd "$stage" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs sha256sum >SHA256SUMS)

zip=tvpanel-$version-windows.zip
python3 - "$stage" "$dist/$zip" <<'EOF'
# Fixed order (by name), date (SOURCE_DATE_EPOCH) and attributes: the same
# files give the same zip.
import os, sys, time, zipfile
stage, out = sys.argv[1], sys.argv[2]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
names = sorted(os.path.relpath(os.path.join(d, f), stage).replace(os.sep, "/")
               for d, _, files in os.walk(stage) for f in files)
with zipfile.ZipFile(out + ".part", "w") as z:
    for name in names:
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0  # MS-DOS: no Unix modes
        info.external_attr = 0x20  # "archive"
        with open(os.path.join(stage, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
os.replace(out + ".part", out)
EOF
(cd "$dist" && sha256sum "$zip" >SHA256SUMS)
echo "== $dist/$zip (version $version, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
cat "$stage/SHA256SUMS"
echo "zip: $(cat "$dist/SHA256SUMS")"
