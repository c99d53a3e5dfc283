#!/usr/bin/env bash
# The start script with no sound card, no JACK server and no stored device: it starts a dummy JACK
# server (4 capture, 2 playback ports, 44100/512), the application prefers JACK and runs audio
# through it, SIGTERM to the script quits the application, which saves the JACK device, and the
# server is stopped. (A script started in the background ignores SIGINT; a Ctrl-C in a terminal
# reaches the application itself.) The settings file does not exist before the application writes it.
set -uo pipefail
app="$1"
root="$GRAMOLUX_DATA_ROOT"
out="${GL_TEST_OUTPUT:-.}"
mkdir -p "$out"
rm -rf "$root"
settings="$root/user/Application Support/Brindlewick Software/Settings"
export JACK_DEFAULT_SERVER="glownjack$$"
export JACK_NO_START_SERVER=1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if compgen -G "/dev/snd/pcmC*p" > /dev/null; then
    echo "a sound card is present: the start script starts no JACK server here"
    exit 0
fi
! jack_lsp > /dev/null 2>&1 || { fail "a JACK server named $JACK_DEFAULT_SERVER runs already"; exit 1; }

"$(dirname "$0")/../../scripts/start-app.sh" "$app" > "$out/app_own_jack.log" 2>&1 &
script=$!
ports=0
for _ in $(seq 1 100); do
    ports=$(jack_lsp 2>/dev/null | grep -c '^JUCEJack:')
    [ "$ports" -gt 0 ] && break
    sleep 0.1
done
sleep 1
system=$(jack_lsp 2>/dev/null | grep -c '^system:')
server=$(pgrep -f "jackd --no-realtime -n $JACK_DEFAULT_SERVER ")
[ "$system" = 6 ] || fail "the server has $system system ports, not 4 capture and 2 playback"
[ "$ports" -gt 0 ] || fail "the application opened no JACK device"
[ -n "$server" ] || fail "no dummy JACK server of the start script runs"

kill -TERM "$script"
for _ in $(seq 1 100); do kill -0 "$script" 2>/dev/null || break; sleep 0.1; done
kill -0 "$script" 2>/dev/null && { fail "SIGTERM did not end the start script"; kill -KILL "$script"; }
wait "$script"
rc=$?
[ "$rc" = 0 ] || fail "the start script ended with $rc"
for _ in $(seq 1 50); do jack_lsp > /dev/null 2>&1 || break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 && { fail "the dummy JACK server still runs"; [ -n "$server" ] && kill "$server"; }

line=$(grep '^audio: rate ' "$out/app_own_jack.log")
grep -q '^audio: rate 44100 block 512 ' <<< "$line" || fail "no audio ran at 44100/512: $line"
stored=$(tr '\n' ' ' < "$settings/Gramo Lux.settings" 2>/dev/null | grep -o '<DEVICESETUP [^>]*>')
grep -qF 'deviceType="JACK"' <<< "$stored" || fail "the saved \"DEVICESETUP\" is not JACK: $stored"

echo "own jack: ports=$ports system=$system rc=$rc $line failed=$failed"
exit "$failed"
