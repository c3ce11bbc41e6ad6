#!/usr/bin/env bash
# quarn-cli summary against awk -F, computing the same sums over the same file, in the same run
# (so both see the same machine load): rows, mean/min/max of voltage, current and power, energy and
# charge. The file is the 24-hour recording at a 2 ms period (43.2 million rows, about 1.3 GB) made
# by quarn-session-gen, kept in SESSION_FILE (default /tmp/quarn-session-24h.csv) for later runs.
# Both read it once beforehand, so neither pays for the disk alone.
#   bench/summary_vs_awk.sh [HOURS=24]
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-24}
file=${SESSION_FILE:-/tmp/quarn-session-${hours}h.csv}
if [ ! -s "$file" ]; then
    echo "generating $file ($hours h at 2 ms) ..."
    build/bench/quarn-session-gen "$file.part" "$hours" 2 && mv "$file.part" "$file"
fi
cat "$file" >/dev/null
ls -l "$file"

# Wall-clock seconds of a command, its output in $out; its CPU seconds (user + system) in $cpu_file.
# On a machine shared with other work both are worth reading: the CPU time is what the work costs.
seconds() {
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f "%U + %S" -o "$cpu_file" "$@" >"$out"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
cpu() { bc <"$cpu_file"; }
out=$(mktemp)
cpu_file=$(mktemp)
trap 'rm -f "$out" "$cpu_file"' EXIT

cli=$(seconds build/quarn-cli summary "$file" --json)
cli_cpu=$(cpu)
cat "$out"
awk_s=$(seconds awk -F, '
    NR == 1 { next }
    {
        t = $1; v = $2; i = $3; p = v * i
        if (n > 0) { dt = t - pt; e += p * dt; q += i * dt }
        else { vmin = vmax = v; imin = imax = i; pmin = pmax = p; t0 = t }
        n++; sv += v; si += i; sp += p; pt = t
        if (v < vmin) vmin = v; if (v > vmax) vmax = v
        if (i < imin) imin = i; if (i > imax) imax = i
        if (p < pmin) pmin = p; if (p > pmax) pmax = p
    }
    END {
        printf "rows %d duration %f V %f %f %f I %f %f %f P %f %f %f energy %f J %f Wh charge %f mAh\n",
            n, pt - t0, sv / n, vmin, vmax, si / n, imin, imax, sp / n, pmin, pmax, e, e / 3600, q / 3.6
    }' "$file")
awk_cpu=$(cpu)
cat "$out"
echo "CPU: quarn-cli summary ${cli_cpu} s, awk ${awk_cpu} s, ratio $(echo "scale=1; $awk_cpu / $cli_cpu" | bc)"
echo "quarn-cli summary: ${cli} s   awk ($(readlink -f "$(command -v awk)")): ${awk_s} s   ratio: $(echo "scale=1; $awk_s / $cli" | bc)"
