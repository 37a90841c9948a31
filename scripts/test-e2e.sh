#!/usr/bin/env bash
# End-to-end tests: assembles a demo bundle in a temporary folder, puts the
# Windows tool stand-ins first on PATH, and runs the panel's flows against
# Debian's apache2, MariaDB and PHP (tests/e2e). Starts nothing system-wide:
# only the bundle's own servers, which it always stops and removes again.
#
#   scripts/test-e2e.sh [--ci] [--build-dir DIR] [--keep] [-- gtest options]
#
# --ci: the build is done already (scripts/test.sh); --keep: leave the
# temporary folder for inspection. The ports are 18080 and 13306 unless
# TV_E2E_APACHE_PORT / TV_E2E_MYSQL_PORT say otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
ci=0
keep=0
while (($#)); do
  case $1 in
    --ci) ci=1; shift ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; break ;;
    *) echo "test-e2e.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
apache_port=${TV_E2E_APACHE_PORT:-18080}
mysql_port=${TV_E2E_MYSQL_PORT:-13306}

source "$root/scripts/lib-demo.sh"
tv_demo_ports_free test-e2e.sh TV_E2E_APACHE_PORT TV_E2E_MYSQL_PORT "$apache_port" "$mysql_port"

if ((!ci)); then
  # The preset dev of CMakePresets.json, in the folder asked for.
  [[ -f $build_dir/build.ninja ]] || cmake -S "$root" -B "$build_dir" --preset dev
fi
targets=(tv_e2e_tests)
grep -q '^build tvpanel:' "$build_dir/build.ninja" 2>/dev/null && targets+=(tvpanel)
cmake --build "$build_dir" -j "${TV_JOBS:-2}" --target "${targets[@]}"

# TV_E2E_TMP names another parent folder.
TV_DEMO_TMP=${TV_E2E_TMP:-/tmp} tv_demo_work tve2e
work=$tv_demo_dir
bundle=$work/bundle

status=1
test_pid=
cleanup() {
  # Whatever happened: end the test program and stop and remove the bundle's
  # services.
  set +e
  tv_demo_finish "$test_pid"
  if ((status != 0)); then
    for log in "$bundle/apache/logs/error.log" "$bundle"/mysql/data/*.err "$WINSIM_STATE"/logs/*.log; do
      [[ -s $log ]] || continue
      echo "---- $log (last lines)"
      tail -n 25 "$log"
    done
  fi
  tv_demo_remove "$keep"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

panel_option=(--without-panel)
[[ -x $build_dir/tvpanel ]] && panel_option=(--panel "$build_dir/tvpanel")
"$root/scripts/make-demo-bundle.sh" "${panel_option[@]}" --ports "$apache_port:$mysql_port" "$bundle"
# The full trace, so that the test can check that no password reaches it.
sed -i 's/^mode = .*/mode = 2/' "$bundle/runner/config.ini"

# In the background, so that a signal reaches the clean-up at once.
TV_E2E_BUNDLE=$bundle TV_E2E_APACHE_PORT=$apache_port "$build_dir/tests/e2e/tv_e2e_tests" "$@" &
test_pid=$!
wait "$test_pid"
test_pid=
status=0
