#!/usr/bin/env bash
# The application driven through its window against a private dummy JACK server at 128-sample
# blocks (run by hand: bench/e2e/app_play_bench.sh build/src/app/GramoLux [SOAK_SECONDS]).
#   (b) Click to sound: a 0.3 s tone on pad 1, pressed 20 times from silence; for each, the time
#       from the press's send to the first non-zero output sample, both on CLOCK_MONOTONIC (the
#       first_sound JACK and XTEST client beside this script, compiled here).
#   (a) Soak: gl_soak_state (built beside the application, or GL_SOAK_STATE) ranks the catalogue's
#       effects by cost and, before the application starts, saves the preset "Soak": a generated
#       track on each deck (on players 1 and 6), a generated two-bar clip looping on each of the
#       other fourteen players and the pair of effects SOAK_EFFECTS (type numbers, default the
#       two heaviest that fit in one core with the rest: Radeviv and Graphic Equalizer) in each
#       of the 18 chains, decks paused. In the window: the next-preset button selects it, the
#       decks' play buttons start the decks, a click on each pad launches its player and each
#       deck's cue 1 starts its track; a screenshot then shows what plays. For SOAK_SECONDS (default 600) it prints the xruns
#       (the server's "JackEngine::XRun" lines), the DSP load jack_cpu_load reports and the
#       application's processed blocks against the number the time allows.
# GL_JACK_REALTIME=1 runs the server (and so the application's audio thread) with real-time
# priority where the system allows it, as on a performer's machine; by default it runs without.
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

soak_seconds="${2:-${SOAK_SECONDS:-600}}"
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

soak_state="${GL_SOAK_STATE:-$(dirname "$app")/../../bench/e2e/gl_soak_state}"
"$soak_state" rank || fail "the effects' ranking"
# Tracks long enough for the whole soak; the media stay in the private data root.
track_seconds=$((soak_seconds + 120 > 180 ? soak_seconds + 120 : 180))
read -r -a soak_effects <<< "${SOAK_EFFECTS:-38 39}"
"$soak_state" write "$root/soak-media" Soak "$track_seconds" "${soak_effects[@]}" 10 ||
    { fail "the prepared state was not written"; exit 1; }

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

# (a) Soak: the prepared state chosen in the window, started by clicks.
# The next-preset button, in the window (the top bar's row at (4, 19); previous, box, next).
next_preset=(135 32)
# Deck d's play button, in the window: the "Deck Control" cells at x 0 and 666, y 346 of the main
# component, their view 20 px in, the button 30 x 30 at its bottom-left.
deck_play=(43 528 709 528)
# Deck d's cue 1 button, in the window (the "Cues" cells at x 0 and 573, y 130 of the main component).
deck_cue=(40 250 613 250)
before=()
for i in $(seq 0 15); do before[i]=$(pad_pixels "$window" "$i"); done
click_at "$window" "${next_preset[@]}"
loaded=""
for _ in $(seq 1 120); do
    sleep 0.5
    changed=1
    for i in $(seq 0 15); do
        [ "$(pad_pixels "$window" "$i")" != "${before[i]}" ] || { changed=0; break; }
    done
    [ "$changed" = 1 ] && { loaded=1; break; }
    kill -0 "$pid" 2>/dev/null || break
done
# Loaded clips still being analysed may repaint: wait until two looks a second apart agree.
for _ in $(seq 1 30); do
    first="" second=""
    for i in $(seq 0 15); do first+=$(pad_pixels "$window" "$i"); done
    sleep 1
    for i in $(seq 0 15); do second+=$(pad_pixels "$window" "$i"); done
    [ "$first" = "$second" ] && break
done
shot "${name}_preset"
[ -n "$loaded" ] || { fail "the pads did not all change after choosing the preset (see ${name}_preset.png)"; exit 1; }
loaded_at=$(date +%s.%N)
# Clicks as a hand makes them, the button held for 150 ms.
hand_click() {
    move_pointer "$1" "$2"
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
}
geometry "$window"
for d in 0 1; do
    hand_click $((gx + deck_play[2 * d])) $((gy + deck_play[2 * d + 1]))
    sleep 0.3
done
for i in $(seq 0 15); do
    pad_point "$i"
    hand_click $((gx + px)) $((gy + py))
    sleep 0.3
done
# A press on a track's pad only asks for its launch; the track starts from a cue. Its pad, clicked
# again, makes it its deck's current player, and the deck's cue 1 plays that player from there.
for d in 0 1; do
    pad_point $((d * 5))
    hand_click $((gx + px)) $((gy + py))
    sleep 0.5
    hand_click $((gx + deck_cue[2 * d])) $((gy + deck_cue[2 * d + 1]))
    sleep 0.5
done
park_pointer
sleep 3
shot "${name}_soak"

log="/tmp/$JACK_DEFAULT_SERVER.log"
xruns_before=$(grep -c 'JackEngine::XRun' "$log")
jack_cpu_load > "$work/load.txt" 2>&1 &
loader=$!
started=$(date +%s.%N)
end=$(python3 -c "print($started + $soak_seconds)")
while python3 -c "import sys, time; sys.exit(0 if time.time() < $end else 1)"; do
    sleep 1
    kill -0 "$pid" 2>/dev/null || { fail "the application ended during the soak"; exit 1; }
done
shot "${name}_soak_end"
kill "$loader" 2>/dev/null
wait "$loader" 2>/dev/null
loader=""
xruns=$(($(grep -c 'JackEngine::XRun' "$log") - xruns_before))

close_window "$window" 100
now=$(date +%s.%N)
elapsed=$(python3 -c "print($now - $begun)")
since_load=$(python3 -c "print($now - $loaded_at)")
blocks=$(sed -n 's/^audio: rate .* blocks \([0-9]*\)$/\1/p' "$out/$name.log" | tail -1)
python3 - "$work/load.txt" "$soak_seconds" "$xruns" "${blocks:-0}" "$elapsed" "$since_load" <<'PY'
import re, sys
loads = [float(m) for m in re.findall(r"DSP load (\d+(?:\.\d+)?)", open(sys.argv[1]).read())]
seconds, xruns, blocks, elapsed, since_load = (float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]),
                                               float(sys.argv[5]), float(sys.argv[6]))
mean = sum(loads) / len(loads) if loads else float("nan")
missing = elapsed * 44100 / 128 - blocks
print(f"soak {seconds:.0f} s at 128-sample blocks, the preset Soak (2 decks, 16 players, 18 chains of 2 "
      f"effects): {xruns} xruns; DSP load mean {mean:.1f} %, "
      f"maximum {max(loads, default=float('nan')):.1f} % ({len(loads)} readings); "
      f"{blocks} blocks processed in the {elapsed:.0f} s since start-up "
      f"({blocks * 128 / 44100 / elapsed:.3f} of real time; {missing:.0f} blocks short of the time, "
      f"{since_load:.0f} s of it after the preset had loaded)")
PY
if grep -q 'starting in realtime mode' "$log"; then
    echo "server: jackd -d dummy with real-time priority"
else
    echo "server: jackd -d dummy without real-time priority"
fi
echo "$name: failed=$failed (log $out/$name.log)"
exit "$failed"
