#!/usr/bin/env bash
# Builds the Windows program: build-win64/tvpanel.exe (x86_64) and
# build-win32/tvpanel.exe (i686), cross-compiled with mingw-w64 and linked
# statically, so each is one file that imports only the system's known DLLs
# (checked here). --tests also builds the tests and tools that run under Wine;
# --arch win64 or --arch win32 builds only that one.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TV_JOBS:-$(nproc)}
tests=0
arches=(win64 win32)
while [[ $# -gt 0 ]]; do
  case "$1" in
    --tests) tests=1 ;;
    --arch) [[ ${2:-} == win64 || ${2:-} == win32 ]] || { echo "$0: --arch win64|win32" >&2; exit 2; }
            arches=("$2"); shift ;;
    --ci) ;;
    *) echo "usage: $0 [--tests] [--arch win64|win32]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh --windows

# The only DLLs the programs may import. The panel runs elevated from a
# folder that ordinary users can often write, and Windows looks for an
# imported DLL in the program's folder first unless it is one of its known
# DLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs),
# which it always maps from the system folder. Each of these is a known DLL
# on Windows 7 to 11: kernel32, user32, gdi32, advapi32, shell32, ole32,
# oleaut32, shlwapi, ws2_32, msvcrt, comdlg32, imm32. comctl32 is no known
# DLL, but the manifest's dependency on common controls 6 makes the loader
# take it from the side-by-side store, which comes before the program's
# folder. Anything else (bcrypt, iphlpapi, ...) is loaded at its first use
# from the system folder alone (LoadLibraryExW with
# LOAD_LIBRARY_SEARCH_SYSTEM32).
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|shlwapi|ws2_32|msvcrt|comdlg32|imm32|comctl32)\.dll$'

for arch in "${arches[@]}"; do
  triple=x86_64-w64-mingw32
  [[ $arch == win32 ]] && triple=i686-w64-mingw32
  # The presets win64 and win32 of CMakePresets.json (warnings are errors).
  cmake --preset "$arch" >/dev/null
  targets=(tvpanel)
  if (( tests )); then
    targets+=(tvpanel_viewtest tvdrive win32_log_bench)
    [[ $arch == win64 ]] && targets+=(all)
  fi
  cmake --build --preset "$arch" -j "$jobs" --target "${targets[@]}"

  exe=build-$arch/tvpanel.exe
  echo "== $exe: $(stat -c %s "$exe") bytes; imports:"
  bad=0
  while read -r dll; do
    echo "   $dll"
    if ! grep -qiE "$system_dlls" <<<"$dll"; then
      echo "   ^ not a known DLL: Windows would look for it beside $exe first (load it from the system folder at its use)" >&2
      bad=1
    fi
  done < <($triple-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  (( bad == 0 )) || exit 1
  # The resources: the manifest (administrator rights, common controls 6,
  # DPI awareness) and the version.
  text=$(strings -a "$exe")
  for want in requireAdministrator Microsoft.Windows.Common-Controls PerMonitorV2; do
    grep -q "$want" <<<"$text" || { echo "$exe: the manifest lacks $want" >&2; exit 1; }
  done
  # The project's version (CMake's, the one source) in the version resource.
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build-$arch/CMakeCache.txt")
  [[ -n "$version" ]] || { echo "build-$arch/CMakeCache.txt names no project version" >&2; exit 1; }
  grep -qxF "$version" <<<"$(strings -a -el "$exe")" || { echo "$exe: no version resource $version" >&2; exit 1; }
done
printf "Windows program built:"; printf " build-%s/tvpanel.exe" "${arches[@]}"; echo
