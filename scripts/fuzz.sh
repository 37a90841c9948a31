#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for a bounded time.
#
#   scripts/fuzz.sh                    every target for 60 seconds
#   scripts/fuzz.sh --ci               every target for 5 seconds (scripts/test.sh)
#   scripts/fuzz.sh --seconds 600      a longer run
#   scripts/fuzz.sh fuzz_inifile ...   only these targets
#   --jobs N                           targets run side by side (default: cores)
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and from what
# earlier runs found (build-fuzz/corpus/<target>/, kept between runs). A crash,
# a sanitizer report, a broken property or an input slower than the time limit
# fails the run; the input is saved in build-fuzz/artifacts/ and the log is in
# build-fuzz/logs/<target>.log. Replay one with:
#   build-fuzz/fuzz/<target> build-fuzz/artifacts/<target>-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
seconds_given=0
ci=0
jobs=${TV_JOBS:-$(nproc)}
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --ci) ci=1 ;;
    --seconds) seconds=$2; seconds_given=1; shift ;;
    --jobs) jobs=$2; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
if [[ $ci == 1 && $seconds_given == 0 ]]; then seconds=5; fi

# Per input: at most this many bytes, and this many seconds before the input
# counts as a hang. Parsers of single lines get longer inputs, so that a
# matcher that backtracks or goes quadratic on a long line shows up.
declare -A max_len=(
  [fuzz_inifile]=16384 [fuzz_language]=16384 [fuzz_updateport]=16384
  [fuzz_mysqlpassword]=16384 [fuzz_scstatus]=16384 [fuzz_ipconfig]=16384
)
default_max_len=4096
timeout=10

# The preset fuzz of CMakePresets.json (warnings are errors).
cmake --preset fuzz >/dev/null
# Only the targets named, when some are.
cmake --build --preset fuzz -j "$jobs" ${targets[@]:+--target "${targets[@]}"}

if [[ ${#targets[@]} == 0 ]]; then
  for binary in build-fuzz/fuzz/fuzz_*; do
    [[ -x $binary && -f $binary ]] && targets+=("$(basename "$binary")")
  done
fi
mkdir -p build-fuzz/logs build-fuzz/artifacts

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run_target() {
  local target=$1
  local corpus=build-fuzz/corpus/$target
  local seeds=fuzz/corpus/$target
  mkdir -p "$corpus" "$seeds"
  local status=0
  build-fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len="${max_len[$target]:-$default_max_len}" \
    -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 -print_funcs=0 \
    -artifact_prefix=build-fuzz/artifacts/"$target"- "$corpus" "$seeds" >build-fuzz/logs/"$target".log 2>&1 ||
    status=$?
  echo "$status" >build-fuzz/logs/"$target".status
}

# A few targets at a time, each in the background.
for target in "${targets[@]}"; do
  if [[ ! -x build-fuzz/fuzz/$target ]]; then echo "fuzz.sh: no target $target" >&2; exit 2; fi
  rm -f build-fuzz/logs/"$target".status
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_target "$target" &
done
wait

failed=0
printf '%-20s %12s %10s %8s %8s %s\n' target executions exec/s cov ft result
for target in "${targets[@]}"; do
  status=$(cat build-fuzz/logs/"$target".status 2>/dev/null || echo missing)
  log=build-fuzz/logs/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  if [[ $status == 0 ]]; then
    result=ok
  else
    result="FAILED (see $log)"
    failed=1
  fi
  printf '%-20s %12s %10s %8s %8s %s\n' "$target" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result"
done

if [[ $failed != 0 ]]; then
  for target in "${targets[@]}"; do
    log=build-fuzz/logs/$target.log
    if grep -qE 'ERROR: libFuzzer|Property violated|ERROR: AddressSanitizer|runtime error:' "$log"; then
      echo "== $target"
      grep -E -A30 'Property violated|ERROR: |runtime error:' "$log" | head -60
    fi
  done
  exit 1
fi
echo "Fuzzing: ${#targets[@]} targets, $seconds seconds each, no failure."
