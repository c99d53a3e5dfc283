#!/usr/bin/env bash
# Starts the built application ($1, further arguments passed on). Without a display it runs under
# a virtual X server. Without a sound card it prefers JACK while no device is stored
# (GRAMOLUX_PREFER_JACK=1) and, when no JACK server answers, starts a dummy one (4 capture
# and 2 playback ports, 44100 Hz, 512 samples), which it stops by process id when the application
# ends. The user's settings file is not written.
set -uo pipefail
app="$1"
shift
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting under a virtual X server (xvfb-run)." >&2
    # Again inside it, so that the application and the JACK server stay this script's children.
    exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash "$0" "$app" "$@"
fi

jack_pid=""
if ! compgen -G "/dev/snd/pcmC*p" > /dev/null; then
    export GRAMOLUX_PREFER_JACK=1
    if ! JACK_NO_START_SERVER=1 jack_lsp > /dev/null 2>&1; then
        if command -v jackd > /dev/null; then
            echo "No sound card: starting a dummy JACK server." >&2
            log="${TMPDIR:-/tmp}/gramolux-jackd-$$.log"
            # Its own session, so that a Ctrl-C reaches the application first.
            JACK_NO_AUDIO_RESERVATION=1 setsid jackd --no-realtime -n "${JACK_DEFAULT_SERVER:-default}" -d dummy -r 44100 -p 512 -C 4 -P 2 \
                > "$log" 2>&1 &
            jack_pid=$!
            for _ in $(seq 1 100); do
                JACK_NO_START_SERVER=1 jack_lsp > /dev/null 2>&1 && break
                kill -0 "$jack_pid" 2> /dev/null || break
                sleep 0.1
            done
            kill -0 "$jack_pid" 2> /dev/null || {
                echo "The dummy JACK server did not start (see $log); starting without audio." >&2
                jack_pid=""
            }
        else
            echo "No sound card and no jackd: starting without audio." >&2
        fi
    fi
fi

if [ -z "$jack_pid" ]; then
    exec "$app" "$@"
fi

"$app" "$@" &
app_pid=$!
trap 'kill -INT "$app_pid" 2> /dev/null' INT
trap 'kill -TERM "$app_pid" 2> /dev/null' TERM
rc=0
# wait returns early for a trapped signal; a process still there (or not yet reaped) is waited again.
while kill -0 "$app_pid" 2> /dev/null; do
    wait "$app_pid"
    rc=$?
done
kill "$jack_pid" 2> /dev/null
wait "$jack_pid" 2> /dev/null
exit "$rc"
