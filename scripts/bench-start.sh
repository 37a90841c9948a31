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

source "$root/scripts/lib-demo.sh"
tv_demo_ports_free bench-start.sh TV_BENCH_APACHE_PORT TV_BENCH_MYSQL_PORT "$apache_port" "$mysql_port"

[[ -f $build_dir/build.ninja ]] || cmake -S "$root" -B "$build_dir" --preset dev
cmake --build "$build_dir" -j "${TV_JOBS:-2}" --target service_start_bench

tv_demo_work tvbench
work=$tv_demo_dir
bundle=$work/bundle

bench_pid=
cleanup() {
  set +e
  tv_demo_finish "$bench_pid"
  tv_demo_remove "$keep"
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
