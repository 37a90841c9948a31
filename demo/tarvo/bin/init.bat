#!/usr/bin/env bash
# Tarvo's helper scripts: "init.bat PHP_EXE URL" writes the scripts that open
# and back up Tarvo into this folder, using the bundle's PHP and the address
# under which Tarvo is served on this machine.
if [[ $# -ne 2 ]]; then
  echo "usage: init.bat PHP_EXE URL" >&2
  exit 2
fi
exec "$1" "$(dirname "$0")/init.php" "$1" "$2"
