#!/usr/bin/env bash
# The streaming CPU of this build and of another, measured side by side and interleaved (a shared
# machine's load falls on both alike), three runs each, in four states: streaming at the defaults,
# paused, connected with no frames, and disconnected. Prints each run and the medians.
#   bench/streaming_cpu_compare.sh OTHER_QUARN_HOST [seconds per run]   (default 20 s)
# THIS_HOST names the build to measure against it (default build/quarn-host).
set -euo pipefail
cd "$(dirname "$0")/.."
other=${1:?usage: $0 OTHER_QUARN_HOST [seconds]}
seconds=${2:-20}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for mode in streaming paused stopped idle; do
    option=$([ "$mode" = streaming ] && echo "" || echo "$mode")
    : >/tmp/cpu-this.$$; : >/tmp/cpu-other.$$
    for run in 1 2 3; do
        for build in this other; do
            host=$([ "$build" = this ] && echo "${THIS_HOST:-build/quarn-host}" || echo "$other")
            figure=$(QUARN_HOST="$host" bench/streaming_cpu.sh "$seconds" constant $option | sed -n 's/.*: \([0-9.]*\) % of one core/\1/p')
            echo "$mode run $run $build: $figure %"
            echo "$figure" >>/tmp/cpu-$build.$$
        done
    done
    echo "$mode median: this $(median </tmp/cpu-this.$$) %, other $(median </tmp/cpu-other.$$) %"
done
rm -f /tmp/cpu-this.$$ /tmp/cpu-other.$$
