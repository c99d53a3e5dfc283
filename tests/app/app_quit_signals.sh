#!/usr/bin/env bash
# A first start (no settings file) ended by SIGINT or SIGTERM: both quit through the shut-down,
# which stores the device actually opened under "DEVICESETUP" and writes the user data.
set -uo pipefail
app="$1"
root="$GRAMOLUX_DATA_ROOT"
out="${GL_TEST_OUTPUT:-.}"
mkdir -p "$out"
settings="$root/user/Application Support/Brindlewick Software/Settings"
failed=0

for sig in INT TERM; do
    rm -rf "$root"
    "$app" > "$out/app_quit_$sig.log" 2>&1 &
    pid=$!
    found=0
    # Generous waits: under a loaded machine start-up and shut-down take seconds.
    for _ in $(seq 1 300); do
        if xwininfo -root -tree 2>/dev/null | grep -q '"Gramo Lux"'; then found=1; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -"$sig" "$pid" 2>/dev/null
    ended=0
    for _ in $(seq 1 200); do
        if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
        sleep 0.1
    done
    [ "$ended" = 1 ] || kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    rc=$?

    # An XML value is stored as a child element of its VALUE, an empty one as val="".
    stored=$(grep -Eo 'deviceType=("|&quot;)[A-Za-z][^"&]*' "$settings/Gramo Lux.settings" 2>/dev/null)
    user_size=$(stat -c %s "$settings/user" 2>/dev/null || echo 0)
    echo "SIG$sig: window=$found ended=$ended rc=$rc user=$user_size stored=$stored"
    if [ "$found" != 1 ] || [ "$ended" != 1 ] || [ "$rc" != 0 ] || [ "$user_size" = 0 ] ||
        [ -z "$stored" ]; then
        echo "SIG$sig: the shut-down did not save" >&2
        tail -n 20 "$out/app_quit_$sig.log" >&2
        failed=1
    fi
done
exit "$failed"
