#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only
# what is missing, so a second run does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools fonts-noto-cjk xvfb xauth x11-apps netpbm imagemagick xdotool
  clang
  python3 curl
  apache2 apache2-utils libapache2-mod-php php-cli php-mysql
  mariadb-server mariadb-client adminer
  chromium
)
if [[ "${1:-}" == "--windows" ]]; then
  # The Windows build, its tests under Wine, and the Windows program driven
  # on a virtual X server by the pytest harness of tests/wine
  # (scripts/test-win32-view.sh, scripts/test-wine-e2e.sh).
  packages=(mingw-w64 wine64 wine fonts-wine xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk python3
            python3-pytest apache2-utils)
fi

install_missing() {
  local missing=() p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_missing "${packages[@]}"

if [[ "${1:-}" != "--windows" ]]; then
  # The fuzzers link clang's own runtime, whose package carries clang's major
  # version: take the one of the clang that is installed.
  major=$(clang -dumpversion | cut -d. -f1)
  if [[ ! "$major" =~ ^[0-9]+$ ]]; then
    echo "install-deps.sh: cannot tell the version of clang (clang -dumpversion: $major)" >&2
    exit 1
  fi
  install_missing "libclang-rt-$major-dev"
fi

# The 32-bit Windows program runs under Debian's i386 Wine (multiarch); where
# it cannot be had, the 32-bit view tests are skipped and say so.
if [[ "${1:-}" == "--windows" ]] &&
   [[ $(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null || true) != "install ok installed" ]]; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  if "${sudo_cmd[@]}" dpkg --add-architecture i386 && "${sudo_cmd[@]}" apt-get update -qq &&
     DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wine32:i386; then
    echo "Installed wine32:i386"
  else
    echo "wine32:i386 cannot be installed here: the 32-bit Windows program is built but not run" >&2
  fi
fi
