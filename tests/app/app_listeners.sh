#!/usr/bin/env bash
# Thirty launches through the real window, each recorded, with another JACK client joining the
# application's outputs and leaving them (ended by SIGTERM) before every launch: three runs of
# the application, ten pad launches each. In the first run the outputs keep the connections to
# the sound card the application made; in the other two those are removed after the start, so
# that each listener, and then each recorder, is the outputs' only one. Every recording holds
# the tone file at the level the default gains give (as app_play_pad.sh works it out), and the
# main processor is prepared once per run, whoever comes and goes. The pointer stays on the pad
# between launches, as a first-sound watcher's clicks leave it, so every click but a run's first is
# a move to the point where the pointer already is.
set -uo pipefail
. "$(dirname "$0")/jack_settings.sh"
. "$(dirname "$0")/desktop_driver.sh"
tools="$(dirname "$0")/tone_tools.py"
start_app="$(dirname "$0")/../../scripts/start-app.sh"
name=app_listeners
runs=3
launches=10
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

pid="" recorder="" listener=""
finish() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    [ -n "$listener" ] && kill "$listener" 2>/dev/null
    stop_app
    wait 2>/dev/null
    rm -rf "$work"
}
work=$(mktemp -d)
trap finish EXIT

write_closed_service
hide_native_dialogs "$work/bin"
tone="$work/tone 440-660.wav"
rm -f "$out/$name"*.png "$out/$name"*.wav "$out/$name"*.log
python3 "$tools" make "$tone" 1.3 0.2512 440 660 || { fail "cannot write $tone"; exit 1; }
level=$(python3 -c "p = 10 ** (-3 / 20); a = 0.707 * p * p; print(1.5 * a - 0.375 * a ** 3)")

# connected_to PORT CLIENT: PORT lists a connection to CLIENT.
connected_to() { jack_lsp -c "$1" 2>/dev/null | grep -q "^ *$2:"; }
# wait_for_connection CLIENT: up to 2 s until the application's second output reaches CLIENT.
wait_for_connection() {
    for _ in $(seq 1 200); do
        connected_to JUCEJack:out_2 "$1" && return 0
        sleep 0.01
    done
    return 1
}

begun=$(date +%s.%N)
recordings=0 sounding=0
for run in $(seq 1 "$runs"); do
    log="$out/${name}_run$run.log"
    "$start_app" "$app" > "$log" 2>&1 &
    pid=$!
    window=$(find_window "Gramo Lux" 300 "$pid")
    if [ -z "$window" ]; then
        shot "${name}_run${run}_window"
        fail "run $run: no window \"Gramo Lux\" (see ${name}_run${run}_window.png)"
        exit 1
    fi
    sleep 0.5
    load_pad "$window" 0 "$tone" "${name}_run$run" || exit 1
    if [ "$run" != 1 ]; then
        for ch in 1 2; do
            jack_disconnect "JUCEJack:out_$ch" "system:playback_$ch" ||
                fail "run $run: cannot disconnect out_$ch from the sound card"
        done
    fi

    for launch in $(seq 1 "$launches"); do
        # A listener joins the outputs and is ended with SIGTERM.
        jack_rec -f "$work/listener.wav" -d 60 -b 16 JUCEJack:out_1 JUCEJack:out_2 > /dev/null 2>&1 &
        listener=$!
        wait_for_connection jackrec || fail "run $run, launch $launch: the listener did not connect"
        sleep 0.2
        kill -TERM "$listener"
        wait "$listener" 2>/dev/null
        listener=""
        for _ in $(seq 1 100); do
            connected_to JUCEJack:out_2 jackrec || break
            sleep 0.01
        done

        # The recording, from before the click until after the tone.
        take="$out/${name}_${run}_$launch.wav"
        jack_rec -f "$take" -d 2.2 -b 16 JUCEJack:out_1 JUCEJack:out_2 > "$work/rec.log" 2>&1 &
        recorder=$!
        recording=""
        wait_for_connection jackrec && recording=$(date +%s.%N)
        [ -n "$recording" ] || { fail "run $run, launch $launch: the recorder did not connect"; exit 1; }
        sleep 0.3
        pad_point 0
        clicked=$(date +%s.%N)
        click_at "$window" "$px" "$py"
        wait "$recorder"
        recorder=""
        recordings=$((recordings + 1))
        offset=$(python3 -c "print($clicked - $recording)")
        if python3 "$tools" check "$take" "$(python3 -c "print($offset - 0.05)")" \
            "$(python3 -c "print($offset + 0.6)")" "$level" 440 660 > "$work/check.log" 2>&1; then
            sounding=$((sounding + 1))
            rm -f "$take"
        else
            cat "$work/check.log" >&2
            shot "${name}_${run}_${launch}"
            fail "run $run, launch $launch: the recording does not hold the tone file (see $take)"
        fi
    done

    close_window "$window" 100 && [ "$rc" != 0 ] && fail "run $run: the application ended with $rc"
    prepared=$(sed -n 's/^audio: prepare count \([0-9]*\),.*/\1/p' "$log" | tail -1)
    [ "$prepared" = 1 ] || fail "run $run: the main processor was prepared ${prepared:-an unknown number of} times, not once"
done

echo "$name: $sounding of $recordings recordings sound; $(python3 -c "print(f'{$(date +%s.%N) - $begun:.1f}')") s, failed=$failed"
exit "$failed"
