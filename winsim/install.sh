#!/usr/bin/env bash
# Installs the Windows tool stand-ins into a folder meant to go first on PATH:
#   winsim/install.sh DEST
# DEST then holds winsim.py (with sc-texts.txt, the texts of sc) and the tool
# names sc, net, ipconfig, explorer, mmc.exe, cmd.exe (and cmd, winsim) linked to it.
set -euo pipefail
dest=${1:?usage: winsim/install.sh DEST}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dest"
install -m 0755 "$here/winsim.py" "$dest/winsim.py"
install -m 0644 "$here/sc-texts.txt" "$dest/sc-texts.txt"
for tool in sc net ipconfig explorer mmc.exe cmd.exe cmd winsim; do
  ln -sfn winsim.py "$dest/$tool"
done
