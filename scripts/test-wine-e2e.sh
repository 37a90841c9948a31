#!/usr/bin/env bash
# The Windows program end to end under Wine: a fresh Wine prefix whose server
# stays up for the whole run (wineserver -p), a Windows test bundle in
# C:\tvwine\ with the bundle's tools as small Windows programs of our own
# (winsim/windows: httpd.exe, mysqld.exe, mysql.exe, htpasswd.exe, php.exe, the
# runtime detector .bat), an sc.exe that answers like Windows' in the
# prefix's system folder, and tvpanel.exe in the bundle's root on a private
# Xvfb display.
#
# 1. The services alone: the bundle's installers register both services with
#    Wine's service manager, Wine's net starts them, they listen, sc sees them
#    RUNNING, net stops them, sc delete removes them.
# 2. (With --panel.) The panel, driven as a user would (clicks and keys through X): Start
#    registers and starts both services; net/sc from outside see them; both
#    ports answer; the generated files hold Windows paths with a drive letter,
#    backslashes and CR LF; Stop; Service > Uninstall; the panel closes and
#    config.user.json is written. A second start with the Apache port held by
#    another program and automatic port change on moves Apache to a free port.
# At the end nothing of the run is left: the prefix's server is ended, the X
# server stopped and the temporary folder removed (also on failure).
#
#   scripts/test-wine-e2e.sh [--ci] [--keep] [--panel FILE] [--screenshot FILE]
#
# --ci: no questions, build what is missing; --keep: leave the temporary
# folder; --panel: the tvpanel.exe to test (default: the Windows build's);
# --screenshot: save a picture of the panel after Start. The ports are 18480
# (Apache) and 13480 (MySQL) unless TV_WINE_APACHE_PORT / TV_WINE_MYSQL_PORT
# say otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=0
panel=
screenshot=
while (($#)); do
  case $1 in
    --ci) shift ;;
    --keep) keep=1; shift ;;
    --panel) panel=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    *) echo "test-wine-e2e.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
apache_port=${TV_WINE_APACHE_PORT:-18480}
mysql_port=${TV_WINE_MYSQL_PORT:-13480}
jobs=${TV_JOBS:-$(nproc)}
started=$SECONDS

fail() { echo "test-wine-e2e.sh: FAILED: $*" >&2; exit 1; }
step() { printf '== [%3ds] %s\n' $((SECONDS - started)) "$*"; }

# ---------------------------------------------------------------- tools
tools=(wine wineboot wineserver Xvfb xdotool import x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix
       cmake ninja curl python3)
missing_tools() {
  local t out=()
  for t in "${tools[@]}"; do command -v "$t" >/dev/null 2>&1 || out+=("$t"); done
  echo "${out[*]}"
}
if [[ -n $(missing_tools) ]]; then
  echo "test-wine-e2e.sh: installing what is missing: $(missing_tools)"
  "$root/scripts/install-deps.sh" --windows || true
fi
[[ -z $(missing_tools) ]] ||
  fail "these tools are missing and scripts/install-deps.sh --windows did not install them: $(missing_tools)" \
       "(Wine: wine, wine64; X: xvfb, xdotool, imagemagick; cross toolchain: mingw-w64)"
wine64=$(command -v wine64 || true)
[[ -n $wine64 ]] || wine64=/usr/lib/wine/wine64
[[ -x $wine64 ]] || fail "no 64-bit Wine loader (wine64) found: install wine64"

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in "$apache_port" "$mysql_port"; do
  port_taken "$port" && fail "port $port is in use here; choose others with TV_WINE_APACHE_PORT / TV_WINE_MYSQL_PORT"
done

# ---------------------------------------------------------------- builds
step "Build the Windows stand-ins (mingw-w64)"
standins=$root/build-wine-e2e/standins
standins32=$root/build-wine-e2e/standins32
cmake -S "$root/winsim/windows" -B "$standins" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" >/dev/null
cmake --build "$standins" -j "$jobs"
# A 32-bit panel runs sc from the 32-bit system folder.
cmake -S "$root/winsim/windows" -B "$standins32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" >/dev/null
cmake --build "$standins32" -j "$jobs" --target sc

with_panel=0
[[ -z $panel ]] || with_panel=1
((with_panel == 0)) || [[ -f $panel ]] || fail "no panel executable at $panel"
((with_panel)) || echo "test-wine-e2e.sh: no --panel given: the services part only"

# ---------------------------------------------------------------- prefix, X, bundle
work=$(mktemp -d "${TV_WINE_TMP:-/tmp}/tvwine_XXXXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# Our sc.exe instead of Wine's built-in one; no Mono or Gecko installers.
export WINEDLLOVERRIDES="sc.exe=n;mscoree,mshtml="
unset WINESERVER
bundle=$WINEPREFIX/drive_c/tvwine
xvfb_pid=
holder_pid=
registered=0
status=1

# sc's exit code is the error number; the tests read its text.
sc_out() { "$wine64" sc "$@" 2>&1 || true; }

cleanup() {
  set +e
  if ((registered)); then
    # Whatever happened: no service of this run stays registered or running.
    for svc in apachetv mysqltv; do
      timeout 30 "$wine64" net stop "$svc" >/dev/null 2>&1
      timeout 30 "$wine64" sc delete "$svc" >/dev/null 2>&1
    done
  fi
  WINEPREFIX=$WINEPREFIX timeout 30 wineserver -k >/dev/null 2>&1
  WINEPREFIX=$WINEPREFIX timeout 30 wineserver -w >/dev/null 2>&1
  [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  if ((status != 0)); then
    for log in "$bundle/apache/logs/error.log" "$bundle/mysql/data/mysql_error.log" "$work/panel.log"; do
      [[ -s $log ]] || continue
      echo "---- $log (last lines)"
      tail -n 25 "$log"
    done
  fi
  if ((keep)); then echo "Kept $work"; else rm -rf "$work"; fi
  echo "test-wine-e2e.sh: $( ((status == 0)) && echo passed || echo FAILED ) in $((SECONDS - started)) s"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step "Start a Wine prefix with a persistent server"
mkdir -p "$WINEPREFIX"
# The set-up of a new prefix ends with a second service manager beside the
# first when a persistent server already runs, and the two then answer in
# turn. So: set the prefix up, let that session end, then start one session
# whose server stays up until the clean-up ends it.
wineboot --init >/dev/null 2>&1 || fail "wineboot --init failed"
wineserver -w
wineserver -p || fail "wineserver -p did not start"
wineboot >/dev/null 2>&1 || fail "wineboot failed"
# Wait until the service manager answers (right after the set-up it may
# report its database as locked).
for i in $(seq 1 60); do
  out=$("$wine64" net start 2>&1 || true)
  [[ $out == *"locked"* || -z $out ]] || break
  sleep 1
done

install -m 0644 "$standins/sc.exe" "$WINEPREFIX/drive_c/windows/system32/sc.exe"
if [[ -d $WINEPREFIX/drive_c/windows/syswow64 ]]; then
  install -m 0644 "$standins32/sc.exe" "$WINEPREFIX/drive_c/windows/syswow64/sc.exe"
fi
sc_out query tv_no_such_service | grep -q 'FAILED 1060' ||
  fail "the prefix does not run our sc.exe (WINEDLLOVERRIDES=sc.exe=n)"

step "Assemble the Windows test bundle in C:\\tvwine\\"
src=$root/winsim/windows/bundle
mkdir -p "$bundle"/{apache/bin,apache/conf,apache/logs,apache/auth,mysql/bin,mysql/data/mysql,php/logs,php/tmp,htdocs,adminer} \
  "$bundle"/tarvo/{www,config,bin,backup,tmp/log} "$bundle"/runner/languages
cp -r "$src"/. "$bundle"/
cp "$root"/demo/runner/res/tvaccess -r "$bundle"/runner/res/
cp "$root"/bundle/runner/languages/*.ini "$bundle"/runner/languages/
cp "$root"/demo/tarvo/config/my.php "$bundle"/tarvo/config/my.php
cp "$root"/demo/htdocs/index.html "$bundle"/htdocs/index.html
install -m 0755 "$standins"/{httpd,htpasswd}.exe "$bundle"/apache/bin/
install -m 0755 "$standins"/{mysqld,mysql}.exe "$bundle"/mysql/bin/
install -m 0755 "$standins"/php.exe "$bundle"/php/
# The accounts of a fresh bundle: root and tarvo with the product's password.
weak=$(sed -n "s/^\$config->db->password *= *'\(.*\)';.*/\1/p" "$bundle"/tarvo/config/my.php)
hash=$(python3 -c 'import hashlib,sys; print("*" + hashlib.sha1(hashlib.sha1(sys.argv[1].encode()).digest()).hexdigest().upper())' "$weak")
printf 'root\t%s\r\ntarvo\t%s\r\n' "$hash" "$hash" > "$bundle"/mysql/data/mysql/user.txt
if ((with_panel)); then install -m 0755 "$panel" "$bundle"/tvpanel.exe; fi

crlf_only() { ! grep -q $'[^\r]$' "$1" && [[ $(tail -c 2 "$1" | od -An -c | tr -d ' ') == '\r\n' ]]; }
wait_port() {  # wait_port PORT open|closed SECONDS
  local i
  for ((i = 0; i < $3 * 5; i++)); do
    if port_taken "$1"; then [[ $2 == open ]] && return 0; else [[ $2 == closed ]] && return 0; fi
    sleep 0.2
  done
  return 1
}
sc_state() { sc_out query "$1" | tr -d '\r' | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
expect_state() {  # expect_state NAME STATE: a pending state is asked again, as the panel does
  local s i
  for ((i = 0; i < 50; i++)); do
    s=$(sc_state "$1")
    [[ $s == *PENDING ]] || break
    sleep 0.2
  done
  [[ $s == "$2" ]] || fail "sc query $1: state '${s:-none}', expected $2"
}

# ---------------------------------------------------------------- 1. the services alone
step "Services alone: register with the bundle's installers"
conf=$bundle/apache/conf/httpd.conf
sed -e "s|%APP_LOCATION%|C:/tvwine/|g" -e "s|%APACHE_PORT%|$apache_port|g" -e "s|%PRODUCT_ID%|tarvo|g" \
  "$src"/runner/res/apache/conf/httpd.conf > "$conf"
sed -e "s|%APP_LOCATION%|C:/tvwine/|g" -e "s|%MYSQL_PORT%|$mysql_port|g" \
  "$src"/runner/res/mysql/my.ini > "$bundle"/mysql/my.ini
registered=1
out=$("$wine64" 'C:\tvwine\apache\bin\httpd.exe' -k install -n apachetv 2>&1)
[[ $out == *"The 'apachetv' service is successfully installed."* ]] || fail "httpd.exe -k install: $out"
out=$("$wine64" 'C:\tvwine\mysql\bin\mysqld.exe' --install mysqltv '--defaults-file=C:\tvwine\mysql\my.ini' 2>&1)
[[ $out == *"Service successfully installed."* ]] || fail "mysqld.exe --install: $out"
sc_out qc apachetv | grep -qF 'BINARY_PATH_NAME   : "C:\tvwine\apache\bin\httpd.exe" -k runservice' ||
  fail "sc qc apachetv does not name the bundle's httpd.exe"
sc_out qc mysqltv |
  grep -qF 'BINARY_PATH_NAME   : "C:\tvwine\mysql\bin\mysqld.exe" --defaults-file="C:\tvwine\mysql\my.ini" mysqltv' ||
  fail "sc qc mysqltv does not name the bundle's mysqld.exe and my.ini"
expect_state apachetv STOPPED

step "Services alone: net start, listen, RUNNING"
for svc in apachetv mysqltv; do
  out=$("$wine64" net start "$svc" 2>&1 || true)
  [[ $out == *"service was started successfully"* ]] || fail "net start $svc: $out"
  expect_state "$svc" RUNNING
done
wait_port "$apache_port" open 10 || fail "apachetv does not listen on $apache_port"
wait_port "$mysql_port" open 10 || fail "mysqltv does not listen on $mysql_port"
curl -fsS "http://127.0.0.1:$apache_port/" | grep -q "The bundle's web server works." ||
  fail "httpd.exe does not serve htdocs\\index.html"
out=$("$wine64" 'C:\tvwine\mysql\bin\mysql.exe' --user=root "--password=$weak" "--port=$mysql_port" -e 'select 1' 2>&1)
[[ $out == *$'1\r\n1'* ]] || fail "mysql.exe select 1: $out"
out=$("$wine64" 'C:\tvwine\mysql\bin\mysql.exe' --user=root --password=wrong "--port=$mysql_port" -e 'select 1' 2>&1 || true)
[[ $out == *"ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)"* ]] ||
  fail "mysql.exe with a wrong password: $out"

step "Services alone: net stop, sc delete"
for svc in apachetv mysqltv; do
  out=$("$wine64" net stop "$svc" 2>&1 || true)
  [[ $out == *"service was stopped successfully"* ]] || fail "net stop $svc: $out"
  expect_state "$svc" STOPPED
  sc_out delete "$svc" | grep -q '\[SC\] DeleteService SUCCESS' || fail "sc delete $svc"
  sc_out query "$svc" | grep -q 'FAILED 1060' || fail "$svc is still registered after sc delete"
done
wait_port "$apache_port" closed 10 || fail "port $apache_port still answers after net stop"
wait_port "$mysql_port" closed 10 || fail "port $mysql_port still answers after net stop"
rm -f "$conf" "$bundle"/mysql/my.ini "$bundle"/apache/logs/error.log

if ((!with_panel)); then
  status=0
  exit 0
fi

# ---------------------------------------------------------------- 2. the panel
fail "the panel part is not written yet"
