#!/usr/bin/env bash
# The start benchmark: assembles a demo bundle in a temporary folder (as
# scripts/test-e2e.sh does), puts the Windows tool stand-ins first on PATH and
# times, side by side, the panel's Start, first Start and Stop against the
# same service manager and servers by themselves (bench/service_start_bench.cpp).
# Prints figures; asserts nothing. Starts nothing system-wide: only the
# bundle's own servers, which it always stops and removes again.
#
#   scripts/bench-start.sh [--build-dir DIR] [--rounds N] [--keep]
#
# The ports are 18180 and 13406 unless TV_BENCH_APACHE_PORT /
# TV_BENCH_MYSQL_PORT say otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
rounds=3
keep=0
while (($#)); do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "bench-start.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
apache_port=${TV_BENCH_APACHE_PORT:-18180}
mysql_port=${TV_BENCH_MYSQL_PORT:-13406}

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in "$apache_port" "$mysql_port"; do
  if port_taken "$port"; then
    echo "bench-start.sh: port $port is in use here; choose others with TV_BENCH_APACHE_PORT / TV_BENCH_MYSQL_PORT" >&2
    exit 1
  fi
done

[[ -f $build_dir/build.ninja ]] || cmake -S "$root" -B "$build_dir" --preset dev
cmake --build "$build_dir" -j "${TV_JOBS:-2}" --target service_start_bench

# Letters, digits, underscores and slashes only, as the panel requires;
# Apache's workers (www-data when run as root) must be able to walk into it.
work=$(mktemp -d "${TV_BENCH_TMP:-/tmp}/tvbench_XXXXXXXX")
chmod 0755 "$work"
bundle=$work/bundle
export WINSIM_STATE=$work/winsim_state WINSIM_NO_OPEN=1
"$root/winsim/install.sh" "$work/winsim"
export PATH="$work/winsim:$PATH"

bench_pid=
cleanup() {
  set +e
  if [[ -n $bench_pid ]]; then
    kill "$bench_pid" 2>/dev/null
    wait "$bench_pid" 2>/dev/null
  fi
  "$work/winsim/winsim" reset || true
  if ((keep)); then echo "Kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$root/scripts/make-demo-bundle.sh" --without-panel --ports "$apache_port:$mysql_port" "$bundle" >/dev/null
echo "Demo bundle in $bundle; Apache on $apache_port, MariaDB on $mysql_port; $rounds rounds."
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build_dir/bench/service_start_bench" "$bundle" "$rounds" &
bench_pid=$!
wait "$bench_pid"
bench_pid=
