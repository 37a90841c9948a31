# Shared set-up for the scripts that drive a demo bundle in a temporary folder
# with the Windows tool stand-ins first on PATH (scripts/test-e2e.sh,
# scripts/bench-start.sh). Source it, then call the functions:
#   tv_demo_ports_free NAME ENV_APACHE ENV_MYSQL PORT...
#                         exits when a port is taken, naming the variables
#                         that choose others
#   tv_demo_work PREFIX   a temporary folder $tv_demo_dir (letters, digits,
#                         underscores: the panel accepts only such bundles),
#                         the stand-ins installed there and first on PATH,
#                         their state (WINSIM_STATE) inside it
#   tv_demo_finish PID    at the end, whatever happened: ends the program
#                         PID (when not empty) and stops and removes the
#                         services of that state
#   tv_demo_remove KEEP   removes the folder, or says where it is kept (KEEP 1)

tv_demo_port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

tv_demo_ports_free() {
  local name=$1 apache_var=$2 mysql_var=$3 port
  shift 3
  for port in "$@"; do
    if tv_demo_port_taken "$port"; then
      echo "$name: port $port is in use here; choose others with $apache_var / $mysql_var" >&2
      exit 1
    fi
  done
}

tv_demo_work() {
  # Apache's workers (www-data when run as root) must be able to walk into it.
  tv_demo_dir=$(mktemp -d "${TV_DEMO_TMP:-/tmp}/${1}_XXXXXXXX")
  chmod 0755 "$tv_demo_dir"
  export WINSIM_STATE=$tv_demo_dir/winsim_state WINSIM_NO_OPEN=1
  "$(dirname "${BASH_SOURCE[0]}")/../winsim/install.sh" "$tv_demo_dir/winsim"
  export PATH="$tv_demo_dir/winsim:$PATH"
}

tv_demo_finish() {
  if [[ -n ${1:-} ]]; then
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
  fi
  "$tv_demo_dir/winsim/winsim" reset || true
}

tv_demo_remove() {
  if (($1)); then
    echo "Kept $tv_demo_dir"
  else
    rm -rf "$tv_demo_dir"
  fi
}
