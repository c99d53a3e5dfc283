#!/usr/bin/env bash
# The application driven through its window against a private dummy JACK server at 128-sample
# blocks (run by hand: bench/e2e/app_play_bench.sh build/src/app/GramoLux [SOAK_SECONDS]).
#   (b) Click to sound: a 0.3 s tone on pad 1, pressed 20 times from silence; for each, the time
#       from the press's send to the first non-zero output sample, both on CLOCK_MONOTONIC (the
#       first_sound JACK and XTEST client beside this script, compiled here).
#   (a) Soak: a 4 s tone loaded on every pad through the load menu, pads pressed in turn every
#       0.25 s for SOAK_SECONDS (default 600), meant to keep all sixteen playing (the screenshot
#       after the first round shows whether they do); prints the xruns
#       (the server's "JackEngine::XRun" lines), the DSP load jack_cpu_load reports and the
#       application's processed blocks against the number the time allows.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$here/../.."
if [ -z "${GL_BENCH_INSIDE:-}" ]; then
    export GL_BENCH_INSIDE=1 GL_JACK_PERIOD=128 GL_JACK_CAPTURE=4 GL_JACK_PLAYBACK=2
    export GRAMOLUX_DATA_ROOT="${TMPDIR:-/tmp}/gramolux-bench-$$" GL_TEST_OUTPUT="${GL_TEST_OUTPUT:-$top/build/bench-output}"
    "$top/tests/support/with_jack.sh" "$top/tests/support/with_xvfb.sh" "$0" "$@"
    rc=$?
    rm -rf "$GRAMOLUX_DATA_ROOT"
    exit "$rc"
fi

soak_seconds="${2:-600}"
. "$top/tests/app/jack_settings.sh"
. "$top/tests/app/desktop_driver.sh"
tools="$top/tests/app/tone_tools.py"
name=app_play_bench
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
pid="" loader=""
work=$(mktemp -d)
finish() {
    [ -n "$loader" ] && kill "$loader" 2>/dev/null
    stop_app
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

g++ -O2 -std=c++20 -o "$work/first_sound" "$here/first_sound.cpp" -ljack -lX11 -lXtst || exit 1
write_closed_service
hide_native_dialogs "$work/bin"
python3 "$tools" make "$work/short.wav" 0.3 0.2512 440 660
python3 "$tools" make "$work/long.wav" 4 0.2512 440 660

begun=$(date +%s.%N)
"$top/scripts/start-app.sh" "$app" > "$out/$name.log" 2>&1 &
pid=$!
window=$(find_window "Gramo Lux" 300 "$pid")
[ -n "$window" ] || { fail "no window \"Gramo Lux\""; exit 1; }
sleep 0.5

# (b) Click to sound.
load_pad "$window" 0 "$work/short.wav" "${name}_b" || exit 1
pad_point 0
geometry "$window"
python3 "$here/click_to_sound.py" "$work/first_sound" $((gx + px)) $((gy + py)) 20 \
    "${GL_JACK_RATE:-44100}" "$GL_JACK_PERIOD" || fail "click to sound"

# (a) Soak.
for i in $(seq 1 15); do
    load_pad "$window" "$i" "$work/long.wav" "${name}_a" || exit 1
done
log="/tmp/$JACK_DEFAULT_SERVER.log"
xruns_before=$(grep -c 'JackEngine::XRun' "$log")
jack_cpu_load > "$work/load.txt" 2>&1 &
loader=$!
started=$(date +%s.%N)
end=$(python3 -c "print($started + $soak_seconds)")
i=0
while python3 -c "import sys, time; sys.exit(0 if time.time() < $end else 1)"; do
    pad_point "$i"
    xdotool mousemove --sync $((gx + px)) $((gy + py)) click 1
    i=$(((i + 1) % 16))
    presses=$((${presses:-0} + 1))
    [ "$presses" = 16 ] && shot "${name}_soak"
    sleep 0.25
    kill -0 "$pid" 2>/dev/null || { fail "the application ended during the soak"; exit 1; }
done
kill "$loader" 2>/dev/null
wait "$loader" 2>/dev/null
loader=""
xruns=$(($(grep -c 'JackEngine::XRun' "$log") - xruns_before))

close_window "$window" 100
elapsed=$(python3 -c "print($(date +%s.%N) - $begun)")
blocks=$(sed -n 's/^audio: rate .* blocks \([0-9]*\)$/\1/p' "$out/$name.log" | tail -1)
python3 - "$work/load.txt" "$soak_seconds" "$xruns" "${blocks:-0}" "$elapsed" <<'PY'
import re, sys
loads = [float(m) for m in re.findall(r"DSP load (\d+(?:\.\d+)?)", open(sys.argv[1]).read())]
seconds, xruns, blocks, elapsed = float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
mean = sum(loads) / len(loads) if loads else float("nan")
print(f"soak {seconds:.0f} s at 128-sample blocks, 16 pads: {xruns} xruns; DSP load mean {mean:.1f} %, "
      f"maximum {max(loads, default=float('nan')):.1f} % ({len(loads)} readings); "
      f"{blocks} blocks processed in the {elapsed:.0f} s since start-up "
      f"({blocks * 128 / 44100 / elapsed:.3f} of real time)")
PY
echo "$name: failed=$failed (log $out/$name.log)"
exit "$failed"
