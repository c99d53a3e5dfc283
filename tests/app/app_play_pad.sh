#!/usr/bin/env bash
# A person's first sound, through the real window: the application started as the run command
# starts it; a click on the first empty sampler pad, "Open File" in its load menu, the path of a
# generated tone file typed into the "Load Audio" dialog; a click on the pad launches it, and the
# output ports, recorded from before the click, carry the file's tones at the level the default
# gains give; the close button quits. Screenshots: window, menu open, pad playing.
#
# The expected level, the defaults all along: a clip shorter than 60 s is normalised on load to
# a 0.707 peak; the player's strip (Volume 0 dB, Pan centre: 3 - 3 / (1 - 0.5) = -3 dB on each
# side; the click's velocity 1 is 0 dB, the sustain full). Pad 1's player is linked to deck 1
# (players whose index mod 8 is 0-2 are), so it mixes into deck 1's buffer: the deck's strip
# (Volume 0 dB, crossfader centre 0 dB, Pan centre -3 dB). The main processor soft-clips the sum
# as its last stage (1.5x - 0.5x^3: a sine of amplitude a keeps a fundamental of 1.5a - 0.375a^3);
# it has no channel strip of its own.
#
# The launch rule: a clip shorter than 60 s loads in sample mode, where a press starts the clip
# at the press's place in the block that takes it (no grid; only a looping clip waits for its
# point in the bar). So the output is exact zeros until the click and sounds soon after it.
set -uo pipefail
. "$(dirname "$0")/jack_settings.sh"
. "$(dirname "$0")/desktop_driver.sh"
tools="$(dirname "$0")/tone_tools.py"
start_app="$(dirname "$0")/../../scripts/start-app.sh"
name=app_play_pad
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

pid="" recorder=""
finish() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    stop_app
    wait 2>/dev/null
    if [ "$failed" != 0 ]; then
        echo "---- the application's log ($out/$name.log):" >&2
        tail -n 40 "$out/$name.log" >&2
    fi
    rm -rf "$work"
}
work=$(mktemp -d)
trap finish EXIT

write_closed_service
hide_native_dialogs "$work/bin"
tone="$work/tone 440-660.wav"
rm -f "$out/$name"*.png "$out/$name.wav"
python3 "$tools" make "$tone" 4 0.2512 440 660 || { fail "cannot write $tone"; exit 1; }

begun=$(date +%s.%N)
"$start_app" "$app" > "$out/$name.log" 2>&1 &
pid=$!

# 1. The window.
window=$(find_window "Gramo Lux" 300 "$pid")
if [ -z "$window" ]; then
    shot "${name}_1_window"
    fail "no window \"Gramo Lux\" (see ${name}_1_window.png)"
    exit 1
fi
sleep 0.5
shot "${name}_1_window"

# 2. The first pad's load menu, "Open File", the dialog.
load_pad "$window" 0 "$tone" "${name}_2" || exit 1

# 3. Recording from before the click until 6 s after it.
jack_rec -f "$out/$name.wav" -d 7 -b 16 JUCEJack:out_1 JUCEJack:out_2 > "$out/${name}_rec.log" 2>&1 &
recorder=$!
recording=""
for _ in $(seq 1 100); do
    if jack_lsp -c JUCEJack:out_2 2>/dev/null | grep -q '^ *jackrec:'; then
        recording=$(date +%s.%N)
        break
    fi
    sleep 0.01
done
[ -n "$recording" ] || { fail "jack_rec did not connect to the application's outputs"; exit 1; }
sleep 0.9
pad_point 0
clicked=$(date +%s.%N)
click_at "$window" "$px" "$py"
sleep 1
shot "${name}_3_playing"
wait "$recorder"
recorder=""

# Silent until the click (the recorder's first frames come a little before $recording); the
# press then waits only for the message thread (seconds on a loaded machine, ms when idle) and
# the next block.
offset=$(python3 -c "print($clicked - $recording)")
earliest=$(python3 -c "print($offset - 0.05)")
latest=$(python3 -c "print($offset + 1.5)")
level=$(python3 -c "p = 10 ** (-3 / 20); a = 0.707 * p * p; print(1.5 * a - 0.375 * a ** 3)")
python3 "$tools" check "$out/$name.wav" "$earliest" "$latest" "$level" 440 660 ||
    fail "the recording does not hold the tone file (see $out/$name.wav)"

# 4. The close button.
close_window "$window" 100 && [ "$rc" != 0 ] && fail "the application ended with $rc"

echo "$name: $(python3 -c "print(f'{$(date +%s.%N) - $begun:.1f}')") s, failed=$failed"
exit "$failed"
