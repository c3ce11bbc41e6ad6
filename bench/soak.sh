#!/usr/bin/env bash
# The application left streaming for MINUTES under Xvfb: the simulated tester at a 2 ms period with
# Qi packets at 200 Hz, a recording running and the Qi analyzer open and analysing. Prints the
# resident memory, the analyzer's line count and the longest event-loop stall every 10 s, then the
# record file's rows against the samples taken.
#   bench/soak.sh MINUTES          (build first: cmake --build build --target quarn-soak quarn-sim)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"; fi
minutes=${1:?usage: bench/soak.sh MINUTES}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work" VESK_VIRTUAL_PORTS="$work/ports.json"
build/quarn-sim --registry "$VESK_VIRTUAL_PORTS" --qi-rate 200 --profile charging 2>"$work/sim.log" &
sim=$!
trap 'kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$VESK_VIRTUAL_PORTS" ] && break; sleep 0.1; done
# The application's log goes to a file; its last lines are shown when the run fails.
build/bench/quarn-soak "$minutes" "$work" 2>"$work/host.log" || { tail -20 "$work/host.log"; exit 1; }
