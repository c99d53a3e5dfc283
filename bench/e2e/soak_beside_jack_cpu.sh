#!/usr/bin/env bash
# The soak's xruns beside a synthetic client's, in the same minutes (run by hand):
#   bench/e2e/soak_beside_jack_cpu.sh build/src/app/GramoLux [SECONDS] [LOAD]
# Three runs in a row, each on its own private dummy JACK server at 128-sample blocks: jack_cpu
# (jackd2's example client, burning LOAD % of every period, default 25) for SECONDS (default
# 600), app_play_bench.sh's soak for SECONDS, jack_cpu again. Prints each run's xruns, the mean
# DSP load jack_cpu_load reported and the load average at its start.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$here/../.."

if [ "${1:-}" = "--synthetic" ]; then
    # Inside with_jack.sh: one jack_cpu run of $2 seconds at $3 %.
    log="/tmp/$JACK_DEFAULT_SERVER.log"
    before=$(grep -c 'JackEngine::XRun' "$log")
    loads=$(mktemp)
    jack_cpu_load > "$loads" 2>&1 &
    loader=$!
    jack_cpu -n synthetic -c "$3" -t "$2" > /dev/null 2>&1
    kill "$loader" 2>/dev/null
    wait "$loader" 2>/dev/null
    xruns=$(($(grep -c 'JackEngine::XRun' "$log") - before))
    python3 - "$loads" "$2" "$3" "$xruns" <<'PY'
import re, sys
loads = [float(m) for m in re.findall(r"DSP load (\d+(?:\.\d+)?)", open(sys.argv[1]).read())]
mean = sum(loads) / len(loads) if loads else float("nan")
print(f"jack_cpu {float(sys.argv[3]):.0f} % for {float(sys.argv[2]):.0f} s at 128-sample blocks: "
      f"{sys.argv[4]} xruns; DSP load mean {mean:.1f} %, maximum {max(loads, default=float('nan')):.1f} %")
PY
    rm -f "$loads"
    exit 0
fi

app="${1:?usage: soak_beside_jack_cpu.sh APP [SECONDS] [LOAD]}"
seconds="${2:-600}"
load="${3:-25}"
synthetic() {
    echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    GL_JACK_PERIOD=128 "$top/tests/support/with_jack.sh" "$0" --synthetic "$seconds" "$load"
}
failed=0
echo "== before: the synthetic client"
synthetic || failed=1
echo "== the application's soak"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
"$here/app_play_bench.sh" "$app" "$seconds" | grep -E '^soak |^server:|FAIL' || failed=1
echo "== after: the synthetic client"
synthetic || failed=1
exit "$failed"
