#!/usr/bin/env bash
# Command-line contract of nimbara-render: renders, refuses bad input with status 2 and writes
# nothing then.
set -u
render=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The renderer's processor writes its default banks under ~/.config; keep them in the work folder.
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cd "$work"
failures=0

check() { # expected-status description command...
    local expected=$1 what=$2
    shift 2
    "$@" > out.txt 2> err.txt
    local status=$?
    if [ "$status" != "$expected" ]; then
        echo "FAIL: $what: status $status, expected $expected"; cat err.txt; failures=$((failures + 1))
    elif [ "$expected" = 2 ] && [ "$(wc -l < err.txt)" != 1 ]; then
        echo "FAIL: $what: expected one error line"; cat err.txt; failures=$((failures + 1))
    fi
}

check 0 "demo" "$render" --demo demo
check 0 "render" "$render" demo/demo-dry.wav wet.wav --set size=50 --set mode=1 --tail 0.5 --block 100
grep -q "x real time" out.txt || { echo "FAIL: no summary"; failures=$((failures + 1)); }
[ -s wet.wav ] || { echo "FAIL: no output"; failures=$((failures + 1)); }

check 2 "unknown parameter" "$render" demo/demo-dry.wav bad.wav --set nope=1
check 2 "not a number" "$render" demo/demo-dry.wav bad.wav --set size=big
check 2 "output is input" "$render" demo/demo-dry.wav demo/demo-dry.wav
check 2 "missing input" "$render" missing.wav bad.wav
echo "not audio" > junk.wav
check 2 "unreadable input" "$render" junk.wav bad.wav
check 2 "unknown preset" "$render" demo/demo-dry.wav bad.wav --preset "Factory/Nope"
check 2 "bad block size" "$render" demo/demo-dry.wav bad.wav --block 0
[ -e bad.wav ] && { echo "FAIL: output written after an error"; failures=$((failures + 1)); }

check 0 "clamped value" "$render" --print-state --set size=500
grep -q 'value="150' out.txt || { echo "FAIL: size not clamped to 150"; failures=$((failures + 1)); }
grep -q "warning" err.txt || { echo "FAIL: no clamp warning"; failures=$((failures + 1)); }

"$render" --print-state --set decaySec=12 --set mode=2 > state.xml 2> /dev/null
check 0 "state file" "$render" --state state.xml --print-state
grep -q 'id="mode" value="2' out.txt || { echo "FAIL: state file not applied"; failures=$((failures + 1)); }

[ -s "demo/demo-deep-nebula-cave.wav" ] || { echo "FAIL: no demo render per factory preset"; failures=$((failures + 1)); }
check 0 "list presets" "$render" --list-presets
grep -q "  Shimmering Portal" out.txt || { echo "FAIL: factory presets not listed"; failures=$((failures + 1)); }
check 0 "preset then set" "$render" --preset "Factory/Deep Nebula Cave" --set highCutHz=8000 --print-state
grep -q 'id="mode" value="2' out.txt && grep -q 'id="highCutHz" value="8000' out.txt ||
    { echo "FAIL: preset not loaded before --set"; failures=$((failures + 1)); }

# The reverb alone: at full level the dry impulse holds most of the energy, and the early decay
# then falls 10 dB within the first step.
check 0 "impulse response" "$render" --ir ir.png --set mode=1 --set decaySec=1 --set size=50 --set wetDry=100
[ -s ir.png ] && [ "$(head -c 4 ir.png | tail -c 3)" = PNG ] || { echo "FAIL: no PNG from --ir"; failures=$((failures + 1)); }
grep -q "^1 kHz .* s .* s$" out.txt && grep -q "^broadband .* s .* s$" out.txt ||
    { echo "FAIL: no decay times from --ir"; cat out.txt; failures=$((failures + 1)); }

mkdir locked folder.png && chmod a-w locked
check 2 "--ir without a path" "$render" --set mode=1 --ir
check 2 "--ir not a PNG" "$render" --ir bad.wav
check 2 "--ir into a missing folder" "$render" --ir missing/bad.png
check 2 "--ir onto a folder" "$render" --ir folder.png
check 2 "--ir with INPUT OUTPUT" "$render" --ir bad.png demo/demo-dry.wav bad.wav
check 2 "--ir with --demo" "$render" --ir bad.png --demo bad
check 2 "--ir with --tail" "$render" --ir bad.png --tail 2
check 2 "--ir with an unknown parameter" "$render" --ir bad.png --set nope=1
[ "$(id -u)" = 0 ] || check 2 "--ir into a read-only folder" "$render" --ir locked/bad.png
chmod u+w locked
[ -e bad.png ] || [ -e bad.wav ] || [ -e bad ] || [ -n "$(ls -A locked)$(ls -A folder.png)" ] || [ -e missing ] &&
    { echo "FAIL: output written after an --ir error"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "render CLI: all checks passed"
exit "$failures"
