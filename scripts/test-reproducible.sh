#!/usr/bin/env bash
# The release is reproducible: two builds of the same source in two different
# folders (different names and depths), each compiled from scratch without
# ccache, give a byte-equal tvpanel.exe and a byte-equal release zip. One
# architecture (win64) to keep the test command short; the x86 program is built
# by the same toolchain file and flags. scripts/release-windows.sh builds both.
#
#   scripts/test-reproducible.sh [--ci] [--arch win32]
set -euo pipefail
cd "$(dirname "$0")/.."
arch=win64
while [[ $# -gt 0 ]]; do
  case "$1" in
    --ci) ;;
    --arch) arch=$2; shift ;;
    *) echo "usage: $0 [--ci] [--arch win64|win32]" >&2; exit 2 ;;
  esac
  shift
done

# One date for both builds, taken once (a commit made meanwhile must not
# count as a difference of the builds).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}
work=$(mktemp -d "${TMPDIR:-/tmp}/tvpanel-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The second build a second later, so that a time stamp taken from the clock
# (not from SOURCE_DATE_EPOCH) shows.
scripts/release-windows.sh --worktree --arch "$arch" --work "$work/a" --dist "$work/dist-a"
sleep 1
scripts/release-windows.sh --worktree --arch "$arch" --work "$work/another/deeper/b-folder" --dist "$work/dist-b"

status=0
for file in tvpanel/build-$arch/tvpanel.exe; do
  if ! cmp "$work/a/$file" "$work/another/deeper/b-folder/$file"; then
    echo "test-reproducible.sh: $file differs between the two builds" >&2
    status=1
  fi
done
zip_a=$(cd "$work/dist-a" && ls tvpanel-*-windows.zip)
if ! cmp "$work/dist-a/$zip_a" "$work/dist-b/$zip_a"; then
  echo "test-reproducible.sh: $zip_a differs between the two builds" >&2
  status=1
fi
# No folder of either build inside the program.
if grep -q -a -F -e "$work" "$work/a/tvpanel/build-$arch/tvpanel.exe"; then
  echo "test-reproducible.sh: tvpanel.exe holds a build folder" >&2
  status=1
fi
(( status == 0 )) || exit 1
echo "Reproducible: $arch tvpanel.exe and $zip_a byte-equal from two folders ($(sha256sum <"$work/dist-a/$zip_a" | cut -c1-16)...)"
