#!/usr/bin/env bash
# A first start against a web service that answers the default preset at 200 bytes a second
# without a length: the window appears at once (the preset is fetched in the background), and
# SIGINT, then SIGTERM, end the application within 2 s while the transfer still runs. No sound
# device here.
set -uo pipefail
app="$1"
service_helper="$2"
root="$GRAMOLUX_DATA_ROOT"
out="${GL_TEST_OUTPUT:-.}"
mkdir -p "$out"
export JACK_NO_START_SERVER=1
. "$(dirname "$0")/service_settings.sh"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$service_helper" > "$out/slow_service.url" 2>"$out/slow_service.log" &
helper=$!
trap 'kill "$helper" 2>/dev/null' EXIT
for _ in $(seq 1 50); do [ -s "$out/slow_service.url" ] && break; sleep 0.1; done
service=$(head -1 "$out/slow_service.url")
[ -n "$service" ] || { echo "FAIL: the slow service did not start" >&2; exit 1; }

now() { date +%s.%N; }
seconds_since() { python3 -c "import sys; print(round($(now) - $1, 2))"; }

for sig in INT TERM; do
    rm -rf "$root"
    settings="$root/user/Application Support/Brindlewick Software/Settings"
    mkdir -p "$settings"
    write_service "$service"
    started=$(now)
    "$app" > "$out/app_slow_service_$sig.log" 2>&1 &
    pid=$!
    found=0
    for _ in $(seq 1 300); do
        if xwininfo -root -tree 2>/dev/null | grep -q '"Gramo Lux"'; then found=1; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    shown_after=$(seconds_since "$started")
    # The start itself may take seconds on a loaded machine; the slow preset would take minutes.
    [ "$found" = 1 ] || fail "SIG$sig: no window"
    sleep 1
    quit_started=$(now)
    kill -"$sig" "$pid" 2>/dev/null
    ended=0
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
        sleep 0.02
    done
    ended_after=$(seconds_since "$quit_started")
    [ "$ended" = 1 ] || kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    echo "SIG$sig: window after ${shown_after}s, ended ${ended_after}s after the signal"
    [ "$ended" = 1 ] || fail "SIG$sig: still running 2 s after the signal"
    python3 -c "import sys; sys.exit(0 if $shown_after < 20 else 1)" || fail "SIG$sig: the window took ${shown_after}s"
done
exit "$failed"
