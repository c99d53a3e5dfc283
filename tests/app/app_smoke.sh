#!/usr/bin/env bash
# Starts the application, waits for its window, takes a screenshot, stops it.
set -uo pipefail
. "$(dirname "$0")/jack_settings.sh"

"$app" > "$out/app_smoke.log" 2>&1 &
pid=$!
found=0
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Gramo Lux"'; then found=1; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
done
sleep 1
if [ "$found" = 1 ] && command -v import >/dev/null; then
    import -window root "$out/app_smoke.png" 2>/dev/null || true
fi
alive=0
kill -0 "$pid" 2>/dev/null && alive=1
jack_lsp 2>/dev/null | grep -qi "gramo\|lux\|juce" && jackclient=1 || jackclient=0
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

echo "window=$found alive=$alive jackclient=$jackclient"
[ "$found" = 1 ] && [ "$alive" = 1 ] && [ "$jackclient" = 1 ]
