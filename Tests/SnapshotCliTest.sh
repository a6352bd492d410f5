#!/usr/bin/env bash
# Command-line contract of nimbara-snapshot: draws with no display at the size and scale asked
# for, refuses bad input with status 2 and writes nothing then.
set -u
snapshot=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing may reach the user's configuration; no display may be used.
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
unset DISPLAY WAYLAND_DISPLAY
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() { # expected-status description command...
    local expected=$1 what=$2
    shift 2
    "$@" > out.txt 2> err.txt
    local status=$?
    if [ "$status" != "$expected" ]; then
        fail "$what: status $status, expected $expected"; cat err.txt
    elif [ "$expected" = 2 ] && [ "$(wc -l < err.txt)" != 1 ]; then
        fail "$what: expected one error line"; cat err.txt
    fi
}

png_size() { # prints "WIDTHxHEIGHT" from the PNG header
    local b
    b=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))x$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}

check 0 "list" "$snapshot" --list
grep -qx "lookandfeel-demo" out.txt && grep -qx "editor" out.txt || fail "--list misses a name"
for name in knob section space damp epic meter presetbar visualizer; do
    grep -qx "$name" out.txt || fail "--list misses $name"
done

# Size and scale: (size option, scale, expected picture size).
while read -r size scale expected; do
    args=()
    [ "$size" != - ] && args+=(--size "$size")
    check 0 "demo at $size, scale $scale" "$snapshot" lookandfeel-demo demo.png "${args[@]}" --scale "$scale" \
        --set decaySec=4 --level 0.5
    [ "$(head -c 4 demo.png | tail -c 3)" = PNG ] && [ "$(png_size demo.png)" = "$expected" ] ||
        fail "demo at $size, scale $scale: picture $(png_size demo.png), expected $expected"
    rm -f demo.png
done << 'ROWS'
- 1 200x190
320x240 1 320x240
320x240 2 640x480
300x201 0.5 150x101
ROWS

check 0 "editor" "$snapshot" editor editor.png
[ -s editor.png ] || fail "no picture of the editor"

"$snapshot" lookandfeel-demo low.png --set decaySec=0.5 > /dev/null 2>&1
"$snapshot" lookandfeel-demo high.png --set decaySec=30 > /dev/null 2>&1
cmp -s low.png high.png && fail "--set does not change the picture"
# The meter shows the level asked for on its first drawing, with no timer tick.
"$snapshot" meter quiet.png --level 0 > /dev/null 2>&1
"$snapshot" meter loud.png --level 1 > /dev/null 2>&1
[ -s quiet.png ] && [ -s loud.png ] && ! cmp -s quiet.png loud.png || fail "--level does not reach the meter"

# The preset bar at its own size; the bypassed look differs.
check 0 "presetbar" "$snapshot" presetbar bar.png
[ "$(png_size bar.png)" = 1088x48 ] || fail "presetbar: picture $(png_size bar.png), expected 1088x48"
check 0 "presetbar bypassed" "$snapshot" presetbar bar-bypassed.png --set bypass=1
cmp -s bar.png bar-bypassed.png && fail "presetbar: bypass does not change the picture"

# The visualiser animates: --ticks advances it, so the picture depends on the frame count.
check 0 "visualizer" "$snapshot" visualizer vis.png --set epicEngine=100
[ "$(png_size vis.png)" = 556x430 ] || fail "visualizer: picture $(png_size vis.png), expected 556x430"
"$snapshot" visualizer vis0.png --set epicEngine=100 --ticks 0 > /dev/null 2>&1
cmp -s vis.png vis0.png && fail "--ticks does not advance the visualiser"

[ -e .config ] && fail "banks written into the home folder"

mkdir folder.png
check 2 "unknown name" "$snapshot" nope bad.png
check 2 "unknown option" "$snapshot" editor bad.png --frobnicate
check 2 "unknown parameter" "$snapshot" editor bad.png --set nope=1
check 2 "value not a number" "$snapshot" editor bad.png --set decaySec=long
check 2 "bad size" "$snapshot" editor bad.png --size 0x100
check 2 "size without x" "$snapshot" editor bad.png --size 100
check 2 "bad scale" "$snapshot" editor bad.png --scale 0
check 2 "bad level" "$snapshot" editor bad.png --level -1
check 2 "bad ticks" "$snapshot" visualizer bad.png --ticks 1.5
check 2 "negative ticks" "$snapshot" visualizer bad.png --ticks -1
check 2 "missing state file" "$snapshot" editor bad.png --state missing.xml
check 2 "not a PNG" "$snapshot" editor bad.jpg
check 2 "missing folder" "$snapshot" editor missing/bad.png
check 2 "onto a folder" "$snapshot" editor folder.png
check 2 "no output" "$snapshot" editor
[ -e bad.png ] || [ -e bad.jpg ] || [ -e missing ] || [ -n "$(ls -A folder.png)" ] &&
    fail "output written after an error"

[ "$failures" = 0 ] && echo "snapshot CLI: all checks passed"
exit "$failures"
