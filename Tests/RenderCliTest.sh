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

# A WAV's format, length, first frame, peak after it and energy (dB re a unit impulse per channel):
# "TAG CHANNELS RATE BITS FRAMES LEFT RIGHT REST ENERGY".
wavinfo() {
    python3 - "$1" <<'PY'
import math, struct, sys
d = open(sys.argv[1], "rb").read()
assert d[:4] == b"RIFF" and d[8:12] == b"WAVE", "not a WAV file"
pos, fmt, data = 12, None, None
while pos + 8 <= len(d):
    cid, size = d[pos:pos + 4], struct.unpack("<I", d[pos + 4:pos + 8])[0]
    if cid == b"fmt ":
        fmt = struct.unpack("<HHIIHH", d[pos + 8:pos + 24])
    elif cid == b"data":
        data = d[pos + 8:pos + 8 + size]
    pos += 8 + size + (size & 1)
tag, channels, rate, _, align, bits = fmt
s = struct.unpack("<%df" % (len(data) // 4), data) if tag == 3 and bits == 32 else [0.0, 0.0]
energy = sum(x * x for x in s) / channels
print(tag, channels, rate, bits, len(data) // align, s[0], s[1], max((abs(x) for x in s[2:]), default=0.0),
      "%.1f" % (10 * math.log10(energy)) if energy > 0 else "-inf")
PY
}

# --ir-wav: the response itself, for a convolution reverb: stereo 32-bit float at 48 kHz, as long
# as the response printed, from the impulse on, not normalised (at mix 0 the unit impulse itself).
check 0 "impulse response as WAV" "$render" --ir ir-dry.png --ir-wav ir-dry.wav --set wetDry=0
samples=$(sed -n 's/^impulse response: .* s (\([0-9]*\) samples) at 48000 Hz.*/\1/p' out.txt)
[ -s ir-dry.png ] || { echo "FAIL: no PNG beside --ir-wav"; failures=$((failures + 1)); }
read -r tag channels rate bits frames left right rest energy < <(wavinfo ir-dry.wav)
[ "$tag $channels $rate $bits" = "3 2 48000 32" ] ||
    { echo "FAIL: --ir-wav format $tag $channels $rate $bits"; failures=$((failures + 1)); }
[ -n "$samples" ] && [ "$frames" = "$samples" ] ||
    { echo "FAIL: --ir-wav holds $frames frames, the response $samples"; cat out.txt; failures=$((failures + 1)); }
[ "$left $right $rest" = "1.0 1.0 0.0" ] ||
    { echo "FAIL: --ir-wav at mix 0 is not the unit impulse: $left $right $rest"; failures=$((failures + 1)); }

# Without --ir only the WAV; the reverb alone keeps the level the settings give (an impulse inside
# the processor's start-up fade came out about 68 dB quieter).
before=$(LC_ALL=C ls -A)
check 0 "--ir-wav alone" "$render" --ir-wav ir-wet.wav --preset "Factory/Init Space" --set wetDry=100
[ "$(LC_ALL=C ls -A)" = "$(printf '%s\nir-wet.wav' "$before" | LC_ALL=C sort)" ] ||
    { echo "FAIL: --ir-wav alone wrote more than its WAV"; ls -A; failures=$((failures + 1)); }
read -r tag channels rate bits frames left right rest energy < <(wavinfo ir-wet.wav)
awk -v e="$energy" 'BEGIN { exit !(e > -4 && e < 0) }' ||
    { echo "FAIL: --ir-wav energy $energy dB, expected about -2 dB"; failures=$((failures + 1)); }

mkdir locked folder.png folder.wav && chmod a-w locked
check 2 "--ir without a path" "$render" --set mode=1 --ir
check 2 "--ir not a PNG" "$render" --ir bad.wav
check 2 "--ir into a missing folder" "$render" --ir missing/bad.png
check 2 "--ir onto a folder" "$render" --ir folder.png
check 2 "--ir with INPUT OUTPUT" "$render" --ir bad.png demo/demo-dry.wav bad.wav
check 2 "--ir with --demo" "$render" --ir bad.png --demo bad
check 2 "--ir with --tail" "$render" --ir bad.png --tail 2
check 2 "--ir with an unknown parameter" "$render" --ir bad.png --set nope=1
[ "$(id -u)" = 0 ] || check 2 "--ir into a read-only folder" "$render" --ir locked/bad.png
check 2 "--ir-wav without a path" "$render" --ir-wav
check 2 "--ir-wav not a WAV" "$render" --ir-wav bad.png
check 2 "--ir-wav into a missing folder" "$render" --ir-wav missing/bad.wav
check 2 "--ir-wav onto a folder" "$render" --ir bad.png --ir-wav folder.wav
check 2 "--ir-wav with INPUT OUTPUT" "$render" --ir-wav bad.wav demo/demo-dry.wav bad2.wav
check 2 "--ir-wav with --tail" "$render" --ir-wav bad.wav --tail 2
check 2 "--ir-wav with an unknown parameter" "$render" --ir-wav bad.wav --set nope=1
[ "$(id -u)" = 0 ] || check 2 "--ir-wav into a read-only folder, picture fine" "$render" --ir bad.png --ir-wav locked/bad.wav
[ "$(id -u)" = 0 ] || check 2 "--ir into a read-only folder, WAV fine" "$render" --ir locked/bad.png --ir-wav bad.wav
chmod u+w locked
[ -e bad.png ] || [ -e bad.wav ] || [ -e bad2.wav ] || [ -e bad ] || [ -e missing ] ||
    [ -n "$(ls -A locked)$(ls -A folder.png)$(ls -A folder.wav)" ] &&
    { echo "FAIL: output written after an --ir error"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "render CLI: all checks passed"
exit "$failures"
