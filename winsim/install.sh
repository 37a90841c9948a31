#!/usr/bin/env bash
# Installs the Windows tool stand-ins into a folder meant to go first on PATH:
#   winsim/install.sh DEST
# DEST then holds winsim.py (with sc-texts.txt, the texts of sc), its launcher
# winsim-run and the tool names sc, net, ipconfig, explorer, mmc.exe, cmd.exe
# (and cmd, winsim) linked to the launcher. The launcher imports winsim.py as
# a module, so that Python keeps it compiled (in DEST/__pycache__) instead of
# compiling it at every "sc query".
set -euo pipefail
dest=${1:?usage: winsim/install.sh DEST}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dest"
install -m 0755 "$here/winsim.py" "$dest/winsim.py"
install -m 0644 "$here/sc-texts.txt" "$dest/sc-texts.txt"
cat >"$dest/winsim-run.tmp" <<'LAUNCHER'
#!/usr/bin/python3 -S
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import winsim  # noqa: E402

sys.exit(winsim.main())
LAUNCHER
chmod 0755 "$dest/winsim-run.tmp"
mv -f "$dest/winsim-run.tmp" "$dest/winsim-run"
# Compiled now: Python may be told not to write its caches itself
# (PYTHONDONTWRITEBYTECODE), but it reads them.
python3 -c 'import py_compile, sys; py_compile.compile(sys.argv[1], doraise=True)' "$dest/winsim.py"
for tool in sc net ipconfig explorer mmc.exe cmd.exe cmd winsim; do
  ln -sfn winsim-run "$dest/$tool"
done
