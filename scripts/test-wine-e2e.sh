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
# 2. The panel, driven as a user would (clicks and keys through X): Start
#    registers and starts both services; net/sc from outside see them; both
#    ports answer; the generated files hold Windows paths with a drive letter,
#    backslashes and CR LF; net stop and net start from outside show on the
#    buttons; Stop; Service > Uninstall; the panel closes and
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
source "$root/scripts/lib-wine.sh"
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
# A project of its own, so no preset; warnings are errors as in the presets.
cmake -S "$root/winsim/windows" -B "$standins" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" >/dev/null
cmake --build "$standins" -j "$jobs"
# A 32-bit panel runs sc from the 32-bit system folder.
cmake -S "$root/winsim/windows" -B "$standins32" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" >/dev/null
cmake --build "$standins32" -j "$jobs" --target sc

with_panel=0
if [[ -n $panel ]]; then
  with_panel=1
elif [[ -d $root/src/ui/win32 ]]; then
  # This tree has the Win32 view: the panel is part of the test.
  with_panel=1
  panel=$root/build-win64/tvpanel.exe
  if [[ ! -f $panel ]]; then
    step "Build tvpanel.exe (mingw-w64)"
    "$root/scripts/build-windows.sh"
  fi
fi
((with_panel == 0)) || [[ -f $panel ]] || fail "no panel executable at $panel"
((with_panel)) || echo "test-wine-e2e.sh: this tree has no Win32 view (src/ui/win32): the services part only"

# ---------------------------------------------------------------- prefix, X, bundle
work=$(mktemp -d "${TV_WINE_TMP:-/tmp}/tvwine_XXXXXXXX")
export WINEDEBUG=-all WINEARCH=win64
# Our sc.exe instead of Wine's built-in one; no Mono or Gecko installers.
export WINEDLLOVERRIDES="sc.exe=n;mscoree,mshtml="
unset WINESERVER
bundle=$work/prefix/drive_c/tvwine
holder_pid=
panel_pid=
registered=0
status=1

# sc's exit code is the error number; the tests read its text.
sc_out() { "$wine64" sc "$@" 2>&1 || true; }

cleanup() {
  set +e
  if ((status != 0)) && [[ -n $panel_pid ]]; then
    echo "---- the panel's activity log (last lines)"
    D text "$id_log" 2>/dev/null | tr -d '\r' | tail -n 20
    import -window root "$work/failure.png" 2>/dev/null && echo "(a picture of the screen: $work/failure.png, kept with --keep)"
  fi
  if ((registered)); then
    # Whatever happened: no service of this run stays registered or running.
    for svc in apachetv mysqltv; do
      timeout 30 "$wine64" net stop "$svc" >/dev/null 2>&1
      timeout 30 "$wine64" sc delete "$svc" >/dev/null 2>&1
    done
  fi
  tv_wine_cleanup
  [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null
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
# The set-up of a new prefix ends with a second service manager beside the
# first when a persistent server already runs, and the two then answer in
# turn. So: set the prefix up, let that session end (tv_wine_prefix), then
# start one session whose server stays up until the clean-up ends it.
# The display first: the prefix's desktop, started with the session, draws on it.
tv_xvfb_start 1280x900 || fail "Xvfb did not start"
tv_wine_prefix "$work/prefix" || fail "no Wine prefix"
wineserver -w
wineserver -p || fail "wineserver -p did not start"
# The session's own processes start here, away from any pipe a later command
# waits on.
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
# net start NAME: Wine's net gives up waiting for a slow start with "is
# starting"; the state is then asked again by the caller, as the panel does.
net_start() {
  local out
  out=$("$wine64" net start "$1" 2>&1 || true)
  [[ $out == *"service was started successfully"* || $out == *"service is starting"* ]] || fail "net start $1: $out"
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
  net_start "$svc"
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
languages=$bundle/runner/languages
# The text of KEY in [SECTION] of a language file (zh_cn: the panel starts in it).
text_of() { sed -n "/^\[$1\]/,/^\[/s/^$2 *= *//p" "$languages/zh_cn.ini" | tr -d '\r' | head -n 1; }
D() { "$wine64" 'C:\tvwine_test\tvdrive.exe' "$@"; }
# The main window's control ids (src/ui/win32/Ids.h: 1000 + the model's number).
id_run=1000 id_stop=1002 id_log=999
click() {  # click CONTROL_ID: a left click through the X server on the control's centre
  local x y
  read -r x y < <(D center "$1" | tr -d '\r') || fail "control $1 not found"
  xdotool mousemove "$x" "$y" click 1 mousemove 0 0
}
log_text() { D text "$id_log" | tr -d '\r'; }
expect_log() { D wait-text "$id_log" "$1" "${2:-5}" >/dev/null || fail "the activity log does not show \"$1\"; it shows:$(printf '\n'; log_text | tail -n 15)"; }
start_panel() {
  (cd "$bundle" && exec "$wine64" 'C:\tvwine\tvpanel.exe' >>"$work/panel.log" 2>&1) &
  panel_pid=$!
  D wait-main 90 >/dev/null || fail "the panel's main window did not appear"
}
close_panel() {  # Alt+F4, as a user closes a window
  xdotool key alt+F4
  local i dialog x y
  for ((i = 0; i < 100; i++)); do
    kill -0 "$panel_pid" 2>/dev/null || break
    # The last command may still be finishing after its last log line: the
    # panel then asks whether to wait for it, and the user says yes.
    if ((i == 10)) && dialog=$(D dialog 1 2>/dev/null | tr -d '\r') &&
       [[ $dialog == *"$(text_of message waitForWork)"* ]]; then
      read -r x y < <(D dialog-center 5 6 | tr -d '\r') || fail "the question to wait has no Yes button"
      xdotool mousemove "$x" "$y" click 1 mousemove 0 0
    fi
    sleep 0.2
  done
  kill -0 "$panel_pid" 2>/dev/null && fail "the panel did not end after Alt+F4"
  wait "$panel_pid" 2>/dev/null || true
  panel_pid=
}
expect_crlf() { crlf_only "$1" || fail "$1 has a line that does not end with CR LF"; }
expect_line() { tr -d '\r' < "$1" | grep -qxF -- "$2" || fail "$1 has no line: $2"; }
json_value() { python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); [d:=d[k] for k in sys.argv[2].split("/")]; print(d)' "$@"; }

step "Panel: start it on a virtual X server"
# No window manager runs on the virtual X server: Wine then draws the
# windows' frames and title bars itself, and gives the focus.
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/tvwine_test"
install -m 0755 "$standins/tvdrive.exe" "$WINEPREFIX/drive_c/tvwine_test/"
printf '{ "apache" : { "port" : %d }, "mysql" : { "port" : %d } }' "$apache_port" "$mysql_port" \
  > "$bundle/runner/config.user.json"
start_panel
expect_log 'Apache/2.4.63 (Win64)' 30
expect_log 'C:\tvwine\'
[[ $(D enabled "$id_run" | tr -d '\r') == 1 && $(D enabled "$id_stop" | tr -d '\r') == 0 ]] ||
  fail "after the start Start should be enabled and Stop disabled"

step "Panel: a second start on the same bundle brings the first to the front and ends"
D minimize >/dev/null || fail "could not minimise the panel"
t0=$SECONDS
code=0
# (The timeout only guards against a hang.)
(cd "$bundle" && exec timeout 60 "$wine64" 'C:\tvwine\tvpanel.exe' >>"$work/panel.log" 2>&1) || code=$?
((code == 0)) || fail "the second start ended with exit code $code (124: it did not end)"
echo "   (the second start ended after $((SECONDS - t0)) s)"
kill -0 "$panel_pid" 2>/dev/null || fail "the first panel ended"
D wait-front 10 || fail "the running panel was not brought to the front"
[[ $(D count-main | tr -d '\r') == 1 ]] || fail "two main windows of the panel exist"

step "Panel: Start registers and starts both services"
click "$id_run"
dialog=$(D dialog 120 | tr -d '\r') || fail "no proposal for the weak database password after Start; log:$(printf '\n'; log_text | tail)"
[[ $dialog == *"$(text_of message changeMySqlPasswordTip)"* ]] || fail "unexpected dialog after Start: $dialog"
proposal=$(sed -n 3p <<<"$dialog")
[[ $proposal =~ ^[A-Za-z0-9]{11}$ ]] || fail "the proposed password is not 11 letters and digits"
# Accept it with a click on OK.
read -r x y < <(D dialog-center 5 1 | tr -d '\r') || fail "the password dialog has no OK button"
xdotool mousemove "$x" "$y" click 1 mousemove 0 0
D wait-enabled "$id_stop" 1 60 || fail "the panel did not reach the running state; log:$(printf '\n'; log_text | tail)"
started_text=$(text_of message startedService)
expect_log "${started_text/\%s/$apache_port}"
expect_log "${started_text/\%s/$mysql_port}"
expect_log "http://127.0.0.1:$apache_port/tarvo/"
[[ $(D text "$id_stop" | tr -d '\r') == "$(text_of ui stop)" ]] || fail "the Stop button does not read $(text_of ui stop)"
if [[ -n $screenshot ]]; then
  mkdir -p "$(dirname "$screenshot")"
  import -window root -crop "$(D main-rect | tr -d '\r')" +repage "$screenshot"
  echo "Saved $screenshot"
fi

step "Panel: from outside, both services run and answer"
out=$("$wine64" net start 2>&1 | tr -d '\r')
grep -qx '    apachetv' <<<"$out" && grep -qx '    mysqltv' <<<"$out" || fail "net start does not list both services: $out"
expect_state apachetv RUNNING
expect_state mysqltv RUNNING
port_taken "$apache_port" || fail "nothing listens on the Apache port $apache_port"
port_taken "$mysql_port" || fail "nothing listens on the MySQL port $mysql_port"
sc_out qc apachetv | grep -qF 'BINARY_PATH_NAME   : "C:\tvwine\apache\bin\httpd.exe" -k runservice' ||
  fail "apachetv is not registered with the bundle's httpd.exe"
sc_out qc mysqltv |
  grep -qF 'BINARY_PATH_NAME   : "C:\tvwine\mysql\bin\mysqld.exe" --defaults-file="C:\tvwine\mysql\my.ini" mysqltv' ||
  fail "mysqltv is not registered with the bundle's mysqld.exe and my.ini"
account=$(json_value "$bundle/runner/config.user.json" ApacheAuthAccount)
password=$(json_value "$bundle/runner/config.user.json" ApacheAuthPassword)
code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$apache_port/tarvo/")
[[ $code == 401 ]] || fail "the product's folder answers $code without the login (401 expected)"
curl -fsS -u "$account:$password" "http://127.0.0.1:$apache_port/tarvo/" | grep -q 'Tarvo' ||
  fail "the product's folder does not answer with the panel's login"
if command -v htpasswd >/dev/null; then
  htpasswd -vb "$bundle/apache/auth/.htaccess" "$account" "$password" >/dev/null 2>&1 ||
    fail "the password file does not hold the panel's login (checked with Apache's htpasswd)"
fi
# The weak database password was replaced in the server and in the product.
now=$(sed -n "s/^\$config->db->password *= *'\(.*\)';.*/\1/p" "$bundle/tarvo/config/my.php" | tr -d '\r')
[[ $now == "$proposal" ]] || fail "my.php does not hold the new database password"
out=$("$wine64" 'C:\tvwine\mysql\bin\mysql.exe' --user=tarvo "--password=$now" "--port=$mysql_port" -e 'select 1' 2>&1)
[[ $out == *$'1\r\n1'* ]] || fail "the database refuses the new password: $out"
out=$("$wine64" 'C:\tvwine\mysql\bin\mysql.exe' --user=root "--password=$weak" "--port=$mysql_port" -e 'select 1' 2>&1 || true)
[[ $out == *"ERROR 1045"* ]] || fail "the database still accepts the old password"

step "Panel: the generated files hold Windows paths and CR LF"
conf=$bundle/apache/conf/httpd.conf
for f in "$conf" "$bundle/mysql/my.ini" "$bundle/php/php.ini" "$bundle/tarvo/config/my.php" \
         "$bundle/tarvo/www/.tvaccess" "$bundle/htdocs/.tvaccess" "$bundle/adminer/.tvaccess"; do
  [[ -f $f ]] || fail "$f was not written"
  expect_crlf "$f"
done
expect_line "$conf" 'ServerRoot "C:/tvwine/apache"'
expect_line "$conf" "Listen $apache_port"
expect_line "$conf" 'PidFile "C:/tvwine/apache\logs\httpd.pid"'
expect_line "$conf" 'Alias /tarvo "C:/tvwine/tarvo\www"'
expect_line "$bundle/mysql/my.ini" "port=$mysql_port"
expect_line "$bundle/mysql/my.ini" 'datadir=C:/tvwine/mysql\data'
expect_line "$bundle/php/php.ini" 'extension_dir = "C:/tvwine/php\ext"'
expect_line "$bundle/tarvo/config/my.php" "\$config->db->port     = '$mysql_port';"
expect_line "$bundle/tarvo/www/.tvaccess" 'AuthUserFile "C:/tvwine/apache/auth/.htaccess"'
[[ $(json_value "$bundle/runner/config.user.json" apache/port) == "$apache_port" ]] ||
  fail "config.user.json does not hold the Apache port"

step "Panel: a service stopped and started outside the panel shows on the buttons"
out=$("$wine64" net stop mysqltv 2>&1 || true)
[[ $out == *"service was stopped successfully"* ]] || fail "net stop mysqltv: $out"
D wait-enabled "$id_run" 1 10 || fail "after net stop mysqltv outside the panel, Start did not become enabled"
[[ $(D enabled "$id_stop" | tr -d '\r') == 0 && $(D text "$id_stop" | tr -d '\r') == "$(text_of ui stopped)" ]] ||
  fail "after net stop mysqltv outside the panel, the Stop button does not read $(text_of ui stopped), disabled"
net_start mysqltv
D wait-enabled "$id_stop" 1 10 || fail "after net start mysqltv outside the panel, Stop did not become enabled"
[[ $(D text "$id_stop" | tr -d '\r') == "$(text_of ui stop)" ]] || fail "the Stop button does not read $(text_of ui stop)"

step "Panel: Stop stops both"
click "$id_stop"
D wait-enabled "$id_run" 1 60 || fail "the panel did not return to the stopped state"
[[ $(D text "$id_stop" | tr -d '\r') == "$(text_of ui stopped)" ]] || fail "the Stop button does not read $(text_of ui stopped)"
expect_state apachetv STOPPED
expect_state mysqltv STOPPED
wait_port "$apache_port" closed 10 || fail "port $apache_port still answers after Stop"
wait_port "$mysql_port" closed 10 || fail "port $mysql_port still answers after Stop"
close_panel

step "Panel: a held Apache port moves to a free one with automatic port change on"
python3 - "$bundle/runner/config.user.json" <<'PY'
import json, sys
path = sys.argv[1]
data = json.load(open(path))
data["AutoChangePort"] = True
open(path, "w").write(json.dumps(data))
PY
# Another program on the Apache port, the way a user's other web server would hold it.
# (SO_REUSEADDR: the port may still have connections of the stopped server in their closing wait.)
python3 -c 'import socket,sys,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(600)' \
  "$apache_port" &
holder_pid=$!
wait_port "$apache_port" open 10 || fail "could not hold port $apache_port"
# The panel searches upwards from 80 for the first port nothing answers on.
moved=80
while port_taken "$moved" || ((moved == apache_port)); do moved=$((moved + 1)); done
unprivileged=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if ((moved < unprivileged && $(id -u) != 0)); then
  echo "test-wine-e2e.sh: NOT TESTED here: the move would go to port $moved, which only root may open on this machine"
  start_panel
else
  start_panel
  click "$id_run"
  D wait-enabled "$id_stop" 1 90 || fail "the panel did not reach the running state with the port held; log:$(printf '\n'; log_text | tail)"
  expect_log "$(text_of message portChanged)"
  expect_log "${started_text/\%s/$moved}"
  expect_state apachetv RUNNING
  expect_line "$conf" "Listen $moved"
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$moved/tarvo/")
  [[ $code == 401 ]] || fail "Apache does not answer on the new port $moved ($code)"
  click "$id_stop"
  D wait-enabled "$id_run" 1 60 || fail "the panel did not return to the stopped state"
  wait_port "$moved" closed 10 || fail "port $moved still answers after Stop"
fi
kill "$holder_pid" 2>/dev/null; wait "$holder_pid" 2>/dev/null || true
holder_pid=

step "Panel: Service > Uninstall removes both; closing leaves nothing running"
xdotool key ctrl+u
expect_log "$(text_of message uninstallSuccess)" 60
for svc in apachetv mysqltv; do
  for ((i = 0; i < 50; i++)); do
    sc_out query "$svc" | grep -q 'FAILED 1060' && break
    sleep 0.2
  done
  sc_out query "$svc" | grep -q 'FAILED 1060' || fail "$svc is still registered after Service > Uninstall"
done
close_panel
if ((moved >= unprivileged || $(id -u) == 0)); then
  [[ $(json_value "$bundle/runner/config.user.json" apache/port) == "$moved" ]] ||
    fail "config.user.json does not hold the moved Apache port $moved"
fi
left=()
for pid in $(pgrep -f 'httpd\.exe|mysqld\.exe|tvpanel\.exe' || true); do
  tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && left+=("$pid")
done
((${#left[@]} == 0)) || fail "still running after the panel closed: $(ps -o args= -p "${left[@]}")"
registered=0
status=0
