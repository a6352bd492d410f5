#!/usr/bin/env bash
# Nimbara in a real DAW, from the standard VST3 folder where the Debian package installed it:
# Debian's Ardour, headless (ardour7-lua, its Lua session tool) on the dummy audio backend.
#
#   1. Ardour's plug-in search finds Nimbara.vst3 in its standard VST3 path, and Ardour's own VST3
#      scanner indexes it, as Ardour does for a plug-in it has not seen before;
#   2. one process creates a session, inserts Nimbara on a stereo bus after a 50 ms noise burst,
#      changes parameters through the host, plays the session in real time and checks that the
#      sound rings on after the burst, and saves (ArdourCreateSession.lua);
#   3. a new process reopens the session and finds the values again (ArdourReopenSession.lua);
#   4. another exports three seconds (ArdourExportSession.lua), whose tail must show the reverb
#      (WavTail.py).
#
# Ardour 7.3's export fails now and then on its own: on this machine about one run in five of a
# session with an empty bus and no Nimbara installed corrupts the heap (glibc aborts when the export
# object is collected) or hangs, and `ardour7-export` does the same. So the export alone is tried up
# to five times; every other step must pass at once, and an export failing five times fails the test.
#
#   bash Tests/Packaging/ArdourSessionTest.sh [VST3-BUNDLE]   (default /usr/lib/vst3/Nimbara.vst3)
#
# Ardour runs with a home of its own, so it knows no plug-in folder but the system's.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$PWD/Tests/Packaging

bundle=${1:-/usr/lib/vst3/Nimbara.vst3}

bash Build/deps-package.sh --with-ardour

scratch=$(mktemp -d -t nimbara-ardour.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
export NIMBARA_SESSION_DIR=$scratch/session NIMBARA_ARDOUR_COMMON=$here/ArdourCommon.lua
scripts=$HOME/.config/ardour7/scripts
mkdir -p "$scripts"
cp "$here/ArdourTestBurst.lua" "$here/ArdourTailProbe.lua" "$scripts/"
# The export: float WAV as played, without the loudness analysis of Ardour's own WAV presets.
mkdir -p "$HOME/.config/ardour7/export"
cp "$here/ArdourExport.format" "$HOME/.config/ardour7/export/Nimbara test WAV.format"
cp "$here/ArdourExport.preset" "$HOME/.config/ardour7/export/Nimbara test WAV.preset"

failures=0
count()
{
    local log=$1
    cat "$log"
    failures=$((failures + $(grep -c '^FAILED' "$log" || true)))
    if ! grep -q '^done$' "$log"; then
        echo "FAILED: $2 did not finish"
        failures=$((failures + 1))
    fi
}

# Each script prints "done" once it has run all its checks and closed the session.
ardour()
{
    local script=$1 log=$scratch/$(basename "$1" .lua).log
    timeout 300 ardour7-lua "$script" > "$log" 2>&1 || echo "FAILED: ardour7-lua exited with status $?" >> "$log"
    count "$log" "$(basename "$script")"
}

echo "== Ardour finds Nimbara"
# Ardour searches its plug-in folders when its engine starts for a session.
cat > "$scratch/start.lua" << 'EOF'
AudioEngine:set_backend ("None (Dummy)", "", "")
create_session (os.getenv ("NIMBARA_SESSION_DIR") .. "-search", "search", 48000)
print ("done")
EOF
timeout 300 ardour7-lua "$scratch/start.lua" > "$scratch/start.log" 2>&1 || true
scan_log=$HOME/.config/ardour7/plugin_metadata/scan_log
if grep -q "type=\"VST3\" path=\"$bundle\"" "$scan_log" 2> /dev/null; then
    echo "ok: Ardour's plug-in search finds $bundle"
else
    echo "FAILED: Ardour's plug-in search does not list $bundle"
    failures=$((failures + 1))
fi

# What Ardour's window runs for each new VST3 bundle it found, with the settings its launcher gives.
if LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
   ARDOUR_DLL_PATH=/usr/lib/ardour7 timeout 300 /usr/lib/ardour7/ardour-vst3-scanner "$bundle" > "$scratch/scan.log" 2>&1 \
   && grep -q 'Found Plugin: Nimbara' "$scratch/scan.log"; then
    echo "ok: Ardour's VST3 scanner indexes Nimbara"
else
    cat "$scratch/scan.log"
    echo "FAILED: Ardour's VST3 scanner does not index $bundle"
    failures=$((failures + 1))
fi

echo "== session: create, play, change, save"
ardour "$here/ArdourCreateSession.lua"

echo "== session: reopen"
ardour "$here/ArdourReopenSession.lua"

echo "== session: export"
export_log=$scratch/ArdourExportSession.log
for attempt in 1 2 3 4 5; do
    rm -rf "$NIMBARA_SESSION_DIR/export"
    status=0
    timeout 120 ardour7-lua "$here/ArdourExportSession.lua" > "$export_log" 2>&1 || status=$?
    if [ $status = 0 ] && grep -q '^done$' "$export_log" && ! grep -q '^FAILED' "$export_log"; then
        break
    fi
    if [ $attempt -lt 5 ]; then
        tail -n 3 "$export_log"
        echo "   Ardour's export failed (status $status) on attempt $attempt; trying again"
    else
        [ $status = 0 ] || echo "FAILED: ardour7-lua exited with status $status" >> "$export_log"
    fi
done
count "$export_log" ArdourExportSession.lua

export_file=$NIMBARA_SESSION_DIR/export/nimbara-tail.wav
if [ -f "$export_file" ]; then
    python3 "$here/WavTail.py" "$export_file" > "$scratch/tail.log" 2>&1 && echo done >> "$scratch/tail.log"
    count "$scratch/tail.log" WavTail.py
else
    echo "FAILED: no export in $export_file"
    failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
    echo "$failures Ardour checks failed"
    exit 1
fi
echo "all Ardour checks passed"
