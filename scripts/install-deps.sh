#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only
# what is missing, so a second run does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools fonts-noto-cjk xvfb xauth x11-apps netpbm
  clang libclang-rt-14-dev
  python3 curl
  apache2 apache2-utils libapache2-mod-php php-cli php-mysql
  mariadb-server mariadb-client adminer
)
if [[ "${1:-}" == "--windows" ]]; then
  # The Windows build, its tests under Wine, and the Windows program driven
  # on a virtual X server (scripts/test-wine-e2e.sh).
  packages=(mingw-w64 wine64 wine fonts-wine xvfb xauth xdotool imagemagick fonts-noto-cjk curl python3)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
