#!/usr/bin/env bash
# The application left streaming for MINUTES under Xvfb: the simulated tester at a 2 ms period with
# Qi packets at 200 Hz, a recording running and the Qi analyzer open and analysing. Prints the
# resident memory, the analyzer's line count and the longest event-loop stall every 10 s, then the
# memory's growth, the record file's rows against the samples taken, and the measurement frames the
# simulator sent against the samples the application received. With "hog", a busy loop per core
# (nice 0) competes with the application throughout.
#   bench/soak.sh MINUTES [hog]    (build first: cmake --build build --target quarn-soak quarn-sim)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"; fi
minutes=${1:?usage: bench/soak.sh MINUTES [hog]}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work" VESK_VIRTUAL_PORTS="$work/ports.json"
build/quarn-sim --registry "$VESK_VIRTUAL_PORTS" --qi-rate 200 --profile charging 2>"$work/sim.log" &
sim=$!
hogs=()
trap 'kill $sim "${hogs[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
if [ "${2:-}" = hog ]; then
    for _ in $(seq "$(nproc)"); do nice -n 0 sh -c 'while :; do :; done' & hogs+=($!); done
    echo "CPU hog: ${#hogs[@]} busy loops at nice 0"
fi
for _ in $(seq 50); do [ -s "$VESK_VIRTUAL_PORTS" ] && break; sleep 0.1; done
# The application's log goes to a file; its last lines are shown when the run fails.
status=0
build/bench/quarn-soak "$minutes" "$work" 2>"$work/host.log" | tee "$work/soak.out" || status=1
kill "${hogs[@]}" 2>/dev/null || true
# The simulator says on stopping how many measurement frames it wrote to the port.
kill -TERM $sim; wait $sim 2>/dev/null || true
sent=$(grep -o '[0-9]* measurement frames sent' "$work/sim.log" | grep -o '^[0-9]*' || echo "?")
received=$(grep -o 'samples received [0-9]*' "$work/soak.out" | grep -o '[0-9]*$' || echo "?")
echo "simulator sent $sent measurement frames; the application received $received"
[ "$sent" = "$received" ] || status=1
[ $status = 0 ] || tail -20 "$work/host.log"
exit $status
