#!/usr/bin/env bash
# The streaming CPU of this build and of another, measured side by side and interleaved (a shared
# machine's load falls on both alike), in four states: streaming at the defaults, paused, connected
# with no frames, and disconnected. Prints each run and the medians.
#   bench/streaming_cpu_compare.sh OTHER_QUARN_HOST [seconds per run]   (default 20 s)
# THIS_HOST names the build to measure against it (default build/quarn-host). RUNS=N runs each
# build N times per state (default 3); MODES="streaming paused" measures only the states named.
# One build's figure moves by a point or more between runs on an idle virtual machine, so the order
# alternates from run to run (this first, then the other first): neither build always runs second.
set -euo pipefail
cd "$(dirname "$0")/.."
other=${1:?usage: $0 OTHER_QUARN_HOST [seconds]}
seconds=${2:-20}
runs=${RUNS:-3}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for mode in ${MODES:-streaming paused stopped idle}; do
    option=$([ "$mode" = streaming ] && echo "" || echo "$mode")
    : >/tmp/cpu-this.$$; : >/tmp/cpu-other.$$
    for run in $(seq "$runs"); do
        order=$([ $((run % 2)) = 1 ] && echo "this other" || echo "other this")
        for build in $order; do
            host=$([ "$build" = this ] && echo "${THIS_HOST:-build/quarn-host}" || echo "$other")
            figure=$(QUARN_HOST="$host" bench/streaming_cpu.sh "$seconds" constant $option | sed -n 's/.*: \([0-9.]*\) % of one core/\1/p')
            echo "$mode run $run $build: $figure %"
            echo "$figure" >>/tmp/cpu-$build.$$
        done
    done
    echo "$mode median: this $(median </tmp/cpu-this.$$) %, other $(median </tmp/cpu-other.$$) %"
done
rm -f /tmp/cpu-this.$$ /tmp/cpu-other.$$
