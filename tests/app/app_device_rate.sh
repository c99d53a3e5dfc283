#!/usr/bin/env bash
# A JACK server at 22050 Hz with 128-sample blocks and a stored "DEVICESETUP" naming JACK: the
# main processor is prepared once, at the device's own rate and block size, and audio flows
# through it.
set -uo pipefail
. "$(dirname "$0")/jack_settings.sh"

"$app" > "$out/app_device_rate.log" 2>&1 &
pid=$!
sleep 4
kill -INT "$pid"
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
rc=$?
line=$(grep '^audio: rate ' "$out/app_device_rate.log")
prepared=$(grep '^audio: prepare count ' "$out/app_device_rate.log")
echo "rc=$rc $line / $prepared"
blocks=$(sed -n 's/.* blocks \([0-9]*\)$/\1/p' <<< "$line")
[ "$rc" = 0 ] && grep -q '^audio: rate 22050 block 128 ' <<< "$line" && [ "${blocks:-0}" -gt 100 ] &&
    [ "$prepared" = "audio: prepare count 1, last rate 22050 block 128" ]
