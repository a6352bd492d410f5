#!/usr/bin/env bash
# The VST3 host test of a Debug build, with the framework's assertions live in the plug-in and in
# the hosting: the test fails on any it sees (a Debug build reports them on stderr and carries on).
# Run inside xvfb-run: a window manager comes first, so the editor tests open real windows rather
# than skip.
#
# usage: xvfb-run -a bash DebugHostTest.sh VST3_HOST_TEST
set -euo pipefail

hostTest=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v twm > /dev/null || { echo "twm is missing: run Build/deps.sh"; exit 1; }

LC_ALL=C twm -f "$here/../Xvfb/twmrc" &
wm=$!
home=$(mktemp -d)
cleanup() {
    kill "$wm" 2> /dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
sleep 0.5

# One process per test, as ctest runs them: the framework's X11 embedding can leave a message
# behind for a window that is gone, which a later test in the same process would dispatch.
log=$home/host.log
status=0
tests=$("$hostTest" --gtest_list_tests 2> /dev/null | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[ -n "$tests" ] || { echo "Debug VST3 host test: no tests listed"; exit 1; }
for test in $tests; do
    HOME=$home "$hostTest" --gtest_filter="$test" 2>&1 | tee -a "$log" || status=1
done

# Every test runs here: one skipped would leave its part unchecked.
if grep -q "SKIPPED \]" "$log"; then
    echo "Debug VST3 host test: a test was skipped"
    status=1
fi

# Assertions outside the tests' own watch (while the module is scanned, or at exit).
if grep -q "JUCE Assertion failure" "$log"; then
    echo "Debug VST3 host test: the framework asserted"
    status=1
fi

[ "$status" = 0 ] && echo "Debug VST3 host test: passed, no assertion"
exit "$status"
