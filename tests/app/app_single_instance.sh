#!/usr/bin/env bash
# One instance per application folder: a second start with the same data root tells the first,
# which shows "Another Instance Running", and exits with 0 leaving the first one's files as they
# were; another data root runs alongside; after kill -9 of the holder a new start runs. No sound
# device here: each instance opens its window without audio and quits without error.
set -uo pipefail
app="$1"
base="$GRAMOLUX_DATA_ROOT"
out="${GL_TEST_OUTPUT:-.}"
mkdir -p "$out"
rm -rf "$base"
export JACK_NO_START_SERVER=1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Waits up to 10 s for a top-level window titled $1 (the count of them must reach $2).
wait_window() {
    for _ in $(seq 1 100); do
        [ "$(xwininfo -root -tree 2>/dev/null | grep -c "\"$1\"")" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

# Every file below $1 with its checksum, the instance lock excepted.
fingerprint() { (cd "$1" && find . -type f ! -path '*/Instance/*' -print0 | sort -z | xargs -0 md5sum); }

quit_app() {
    kill -INT "$1" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null && fail "pid $1 did not quit on SIGINT"
    wait "$1"
}

GRAMOLUX_DATA_ROOT="$base/a" "$app" > "$out/single_first.log" 2>&1 &
first=$!
wait_window "Gramo Lux" 1 || fail "the first start shows no window"
sleep 4 # past the settings file's save delay
before=$(fingerprint "$base/a")

GRAMOLUX_DATA_ROOT="$base/a" timeout 30 "$app" > "$out/single_second.log" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc"
wait_window "Another Instance Running" 1 || fail "the first instance shows no notice"
[ "$(fingerprint "$base/a")" = "$before" ] || fail "the second start changed the first one's files"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"

GRAMOLUX_DATA_ROOT="$base/b" "$app" > "$out/single_other.log" 2>&1 &
other=$!
wait_window "Gramo Lux" 2 || fail "another data root shows no window of its own"
sleep 1
kill -0 "$other" 2>/dev/null || fail "the start with another data root ended"
quit_app "$other" || fail "the start with another data root quit with an error"

kill -KILL "$first"
wait "$first" 2>/dev/null
GRAMOLUX_DATA_ROOT="$base/a" "$app" > "$out/single_after_kill.log" 2>&1 &
next=$!
sleep 3
kill -0 "$next" 2>/dev/null || fail "a start after kill -9 of the holder did not run"
quit_app "$next" || fail "the start after kill -9 quit with an error"

echo "single instance: failed=$failed"
exit "$failed"
