#!/usr/bin/env bash
# Runs a command against a private JACK server on the dummy back end (no sound card):
# starts it, waits until it answers, runs the command, stops the server. GL_JACK_RATE,
# GL_JACK_PERIOD, GL_JACK_CAPTURE and GL_JACK_PLAYBACK change its format (44100, 512, 2, 2).
# GL_JACK_REALTIME=1 runs it (and so its clients' process threads) with real-time priority
# where the system allows it, as a performer's server runs; the tests leave it off.
set -uo pipefail
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="gltest$$"
export JACK_NO_START_SERVER=1
realtime=--no-realtime
if [ "${GL_JACK_REALTIME:-0}" = 1 ] && chrt -f 10 true 2>/dev/null; then
    realtime=--realtime
fi
jackd "$realtime" -n "$JACK_DEFAULT_SERVER" -d dummy -r "${GL_JACK_RATE:-44100}" -p "${GL_JACK_PERIOD:-512}" \
    -C "${GL_JACK_CAPTURE:-2}" -P "${GL_JACK_PLAYBACK:-2}" >/tmp/"$JACK_DEFAULT_SERVER".log 2>&1 &
jack_pid=$!
cleanup() { kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; }
trap cleanup EXIT
up=0
for _ in $(seq 1 100); do
    if jack_lsp >/dev/null 2>&1; then up=1; break; fi
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$up" != 1 ]; then
    echo "with_jack.sh: the dummy JACK server did not start" >&2
    cat /tmp/"$JACK_DEFAULT_SERVER".log >&2
    exit 1
fi
"$@"
