#!/usr/bin/env bash
# CPU use of the whole application while it streams from the simulated tester at the default
# 20 ms period with default settings: under Xvfb, the connect button is clicked with xdotool, and
# the process's CPU time is read from /proc over the measuring window.
#   bench/streaming_cpu.sh [seconds] [simulator profile] [full] [paused|stopped|idle]
#   (default: 30 s, constant)
# With "full", the history is first filled to its default 100 000 samples by streaming at 2 ms for
# 210 s (the sample interval typed into its field), then the interval goes back to 20 ms.
# With "paused", the chart is paused before measuring: the difference to a run
# without it is what drawing the chart costs. SCREENSHOT=file.png saves the screen before measuring.
# With "station", a test run of a nine-rule plan (resources/plans/5w-basic.json stretched to an hour)
# goes on in the test panel while measuring: the difference to a plain run is the station's cost
# (QI_RATE=HZ makes the simulator send Qi packets, for both runs alike).
# LANE=hidden starts the program with the packet lane hidden (as its graphics setting does): with
# "station" and QI_RATE=10, a run with and one without it tell what the lane costs while packets
# stream (the station keeps the packet stream on).
# With "stopped", the simulator stops its stream once the samples flow (SIGUSR1, as "getmsg 0"
# does): connected, and no frame arrives. With "idle", nothing is connected.
# PERF_OUT=file records a call-graph profile of the measuring window with perf (perf report -i file;
# PERF_CALL_GRAPH=dwarf for libraries built without frame pointers).
# QUARN_HOST names another build of the program to measure (two builds measured side by side see
# the same machine load). Needs xvfb-run and xdotool; ./test installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"; fi
seconds=${1:-30}
profile=${2:-constant}
options=" ${*:3} "
work=$(mktemp -d)
cp "${QUARN_HOST:-build/quarn-host}" "$work/quarn-host"
cp build/*.qm build/icon.ico "$work/" 2>/dev/null || true
export XDG_RUNTIME_DIR="$work" VESK_VIRTUAL_PORTS="$work/ports.json"
[ "${LANE:-shown}" = hidden ] && echo '{"packet_lane": false}' >"$work/settings.json"
if [[ "$options" == *" station "* ]]; then
    # The panel loads the plan named in station.json in the start folder.
    sed -e 's/"duration_s": 60/"duration_s": 3600/' -e 's/, "to_s": 60//' resources/plans/5w-basic.json >"$work/plan.json"
    echo "{\"plan_file\": \"$work/plan.json\"}" >"$work/station.json"
fi
build/quarn-sim --registry "$VESK_VIRTUAL_PORTS" --profile "$profile" --qi-rate "${QI_RATE:-0}" 2>"$work/sim.log" &
sim=$!
"$work/quarn-host" >"$work/host.log" 2>&1 &
host=$!
trap 'kill $host $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
# Waits up to 60 s for a condition: a busy machine starts the program slowly.
wait_for() {
    for _ in $(seq 120); do eval "$1" && return 0; sleep 0.5; done
    return 1
}
window=
wait_for 'window=$(xdotool search --pid "$host" --onlyvisible | head -1); [ -n "$window" ]' \
    || { echo "the window did not show"; tail "$work/host.log"; exit 1; }
sleep 1

# The connect button sits at the bottom right of the frameless window, above the output switch.
eval "$(xdotool getwindowgeometry --shell "$window")"
if [[ "$options" != *" idle "* ]]; then
    xdotool mousemove $((X + WIDTH - 88)) $((Y + HEIGHT - 59)) click 1
    wait_for 'grep -q "First timer data received" "$work/host.log"' \
        || { echo "no samples arrived"; tail "$work/host.log"; exit 1; }
fi
sleep 1

# The sample interval field, left of the middle of the window's toolbar row.
set_interval() {
    xdotool mousemove $((X + 277)) $((Y + 319)) click --repeat 3 1 key ctrl+a type "$1"
    xdotool key Return
}
if [[ "$options" == *" full "* ]]; then
    set_interval 2
    sleep 210
    set_interval 20
    sleep 2
fi

# The chart's pause shortcut (Space) rather than a click on its button, which moves with the layout.
# The pointer still rests on the window after the connect click, so the key goes to it.
if [[ "$options" == *" paused "* ]]; then
    xdotool key space
    sleep 1
fi
[ -n "${SCREENSHOT:-}" ] && import -window root "$SCREENSHOT"

# The test station button sits three rows above the connect button; the panel opens with its label
# field in focus, and Enter on a label starts the run.
if [[ "$options" == *" station "* ]]; then
    xdotool mousemove $((X + WIDTH - 164)) $((Y + HEIGHT - 155)) click 1
    sleep 1
    panel=$(xdotool search --pid "$host" --onlyvisible --name "Test Station|测试站" | grep -v "^$window\$" | head -1)
    # A click into its label field (below the plan line) gives it the keyboard.
    eval "$(xdotool getwindowgeometry --shell --prefix P_ "$panel")"
    xdotool mousemove $((P_X + 400)) $((P_Y + 90)) click 1 type "SN-CPU-1"
    xdotool key Return
    sleep 2
    grep -q "Test run of SN-CPU-1 with plan" "$work/host.log" || { echo "the test run did not start"; tail "$work/host.log"; exit 1; }
fi
if [[ "$options" == *" stopped "* ]]; then
    kill -USR1 $sim
    wait_for 'grep -q "No measurement frame for" "$work/host.log"' \
        || { echo "the stream did not stop"; tail "$work/host.log"; exit 1; }
    sleep 1
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$host/stat"; }
# Each thread's voluntary context switches: how often it went to sleep and was woken.
thread_sleeps() {
    for task in /proc/$host/task/*; do
        echo "$(tr ' ' _ <"$task/comm") $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")"
    done 2>/dev/null
}
sleeps_before=$(thread_sleeps)
before=$(cpu_ticks); start=$(date +%s%N)
if [ -n "${PERF_OUT:-}" ]; then
    perf record --call-graph "${PERF_CALL_GRAPH:-fp}" -o "$PERF_OUT" -p "$host" -- sleep "$seconds" 2>/dev/null
else
    sleep "$seconds"
fi
after=$(cpu_ticks); end=$(date +%s%N)
awk -v c=$((after - before)) -v t="$ticks" -v ns=$((end - start)) \
    'BEGIN {printf "CPU over %.1f s: %.2f %% of one core\n", ns / 1e9, 100 * (c / t) / (ns / 1e9)}'
# Wake-ups a second per thread (by name; threads of one name summed), the busiest first.
{ echo "$sleeps_before" | sed 's/^/before /'; thread_sleeps | sed 's/^/after /'; } | awk -v s=$(((end - start) / 1000000)) '
    $1 == "before" {n[$2] -= $3} $1 == "after" {n[$2] += $3}
    END {for (t in n) if (n[t] > 0) printf "%s %.1f\n", t, n[t] * 1000 / s}' | sort -k2 -nr |
    awk 'BEGIN {printf "Wake-ups a second:"} {printf " %s %s", $1, $2} END {print ""}'
