#!/bin/sh
# The crash reporter of the Linux program: the hidden test start faults after
# the startup; the report must be there, and the next start must name it.
# Usage: crash_report_test.sh <tvpanel> <source dir>
set -eu
program=$1
source=$2
# The panel accepts only letters, digits and underscores in its folder (no
# dot as in mktemp's default name).
work=$(mktemp -d /tmp/tvcrash_XXXXXXXX)
trap 'rm -rf "$work"' EXIT
bundle=$work/bundle
mkdir -p "$bundle/runner/languages"
cp "$program" "$bundle/tvpanel"
cp "$source"/bundle/runner/languages/*.ini "$bundle/runner/languages/"
printf '[product]\r\nid = tarvo\r\n' >"$bundle/runner/config.ini"
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {
    status=0
    QT_QPA_PLATFORM=offscreen timeout 60 "$bundle/tvpanel" --crash-for-test >"$work/out" 2>&1 || status=$?
    # Killed by SIGSEGV (128 + 11), not by the time limit (124).
    [ "$status" -eq 139 ] || { cat "$work/out" >&2; fail "the test start ended with $status, not by SIGSEGV"; }
}

run
report=$(ls "$bundle"/runner/crash/crash-*.txt 2>/dev/null | head -n 1)
[ -n "$report" ] || fail "no report in runner/crash"
grep -q '^tvpanel [0-9.]* (64-bit, Linux)$' "$report" || fail "no program line: $(cat "$report")"
grep -q '^Signal: 11 SIGSEGV (invalid memory access) at address 0x0$' "$report" || fail "no signal: $(cat "$report")"
grep -q '^Time: [0-9-]* [0-9:]*$' "$report" || fail "no time: $(cat "$report")"
grep -q '^    [0-9-]* [0-9:]* 控制面板 ' "$report" || fail "no activity-log lines: $(cat "$report")"
name=$(basename "$report")

sleep 1
run
grep -q "意外停止。错误报告：$bundle/runner/crash/$name" "$bundle"/runner/logs/panel-*.log ||
    fail "the next start does not name $name: $(cat "$bundle"/runner/logs/panel-*.log)"
echo "crash report and next start's notice: OK ($name)"
