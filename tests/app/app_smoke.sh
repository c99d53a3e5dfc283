#!/usr/bin/env bash
# The application started as the run command starts it, against a JACK server with 4 capture and
# 2 playback ports, a stored four-input JACK device and the web service on a closed loopback port:
# its window appears, its ports are connected, a metronome on its inputs leaves its output exact
# zeros, audio runs through the main processor, SIGINT after 12 s quits within 5 s and saves, and
# a screenshot of the window is written (a missing screenshot fails).
set -uo pipefail
stored_inputs=1111
. "$(dirname "$0")/jack_settings.sh"
start_app="$(dirname "$0")/../../scripts/start-app.sh"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

write_closed_service
rm -f "$out/app_smoke.png" "$out/app_smoke.wav"

started=$(date +%s.%N)
"$start_app" "$app" > "$out/app_smoke.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Gramo Lux".*/\1/p' | head -1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || fail "no window \"Gramo Lux\""

# Every port of the application is connected to something.
client=JUCEJack
ports=$(jack_lsp 2>/dev/null | grep -c "^$client:")
unconnected=$(jack_lsp -c 2>/dev/null | awk -v c="$client:" '
    /^[^ \t]/ { if (port != "" && !linked) n++; port = (index($0, c) == 1) ? $0 : ""; linked = 0; next }
    port != "" { linked = 1 }
    END { if (port != "" && !linked) n++; print n + 0 }')
[ "$ports" = 6 ] || fail "the application has $ports JACK ports, not 4 inputs and 2 outputs"
[ "$unconnected" = 0 ] || fail "$unconnected of the application's ports are not connected"

# A metronome on every vinyl input; nothing plays, so the output stays exact zeros.
jack_metro -n glmetro -b 240 -A 0.9 > "$out/app_smoke_metro.log" 2>&1 &
metro=$!
for _ in $(seq 1 50); do jack_lsp 2>/dev/null | grep -q '^glmetro:' && break; sleep 0.1; done
metro_port=$(jack_lsp 2>/dev/null | grep '^glmetro:' | head -1)
for i in 1 2 3 4; do
    jack_connect "$metro_port" "$client:in_$i" || fail "cannot connect the metronome to in_$i"
done
# The metronome is recorded beside the output, to show that the inputs were fed.
jack_rec -f "$out/app_smoke.wav" -d 3 -b 16 "$client:out_1" "$client:out_2" "$metro_port" \
    > "$out/app_smoke_rec.log" 2>&1 || fail "jack_rec failed"
kill "$metro" 2>/dev/null
wait "$metro" 2>/dev/null
python3 - "$out/app_smoke.wav" <<'PY' || fail "the output is not exact zeros while the metronome feeds the inputs"
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    samples = array.array("h", w.readframes(w.getnframes()))
    frames, channels = w.getnframes(), w.getnchannels()
output = [s for i, s in enumerate(samples) if i % channels < 2]
metronome = samples[2::channels]
print(f"recorded {frames} frames: output peak {max(map(abs, output), default=0)}, "
      f"metronome peak {max(map(abs, metronome), default=0)}")
sys.exit(0 if frames > 44100 and channels == 3 and not any(output) and any(metronome) else 1)
PY

if command -v import > /dev/null && [ -n "$window" ]; then
    import -window "$window" "$out/app_smoke.png" 2> "$out/app_smoke_import.log"
fi
[ -s "$out/app_smoke.png" ] || fail "no screenshot written to $out/app_smoke.png"

sleep "$(python3 -c "import time; print(max(0.0, 12 - (time.time() - $started)))")"
kill -0 "$pid" 2>/dev/null || fail "the application ended before SIGINT"
elapsed=$(python3 -c "import time; print(time.time() - $started)")
kill -INT "$pid" 2>/dev/null
ended=0
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
[ "$ended" = 1 ] || { fail "SIGINT did not quit within 5 s"; kill -KILL "$pid" 2>/dev/null; }
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "the application ended with $rc"

line=$(grep '^audio: rate ' "$out/app_smoke.log")
blocks=$(sed -n 's/.* blocks \([0-9]*\)$/\1/p' <<< "$line")
wanted=$(python3 -c "print(int($elapsed * 44100 / 512 / 2))")
grep -q '^audio: rate 44100 block 512 ' <<< "$line" || fail "the processor did not run at 44100/512: $line"
[ "${blocks:-0}" -ge "$wanted" ] || fail "$blocks blocks in $elapsed s, fewer than $wanted"

# Saved at shut-down: the stored four-input JACK device and the user data.
# The stored value named no rate: the one written at shut-down names the device's.
stored=$(tr '\n' ' ' < "$settings/Gramo Lux.settings" 2>/dev/null | grep -o '<DEVICESETUP [^>]*>')
for attribute in 'deviceType="JACK"' 'audioDeviceInChans="1111"' 'audioDeviceRate="44100'; do
    grep -qF "$attribute" <<< "$stored" || fail "the saved \"DEVICESETUP\" lacks $attribute: $stored"
done
[ -s "$settings/user" ] || fail "\"user\" was not saved"

echo "smoke: window=$window ports=$ports unconnected=$unconnected rc=$rc elapsed=$elapsed $line failed=$failed"
exit "$failed"
