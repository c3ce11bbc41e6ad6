#!/usr/bin/env bash
# Start-up time of the application: from launching build/quarn-host (offscreen, settings.json
# present) to its "Main window shown" log line. Prints every run and the median in ms.
#   bench/startup_time.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/quarn-host "$work/"
cp build/*.qm build/icon.ico "$work/" 2>/dev/null || true
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" VESK_VIRTUAL_PORTS="$work/none.json"

# One run to write settings.json, then the measured runs start with it present.
measure() {
    local start end pid
    start=$(date +%s%N)
    coproc HOST { exec "$work/quarn-host" 2>&1; }
    pid=$HOST_PID
    while IFS= read -r line <&"${HOST[0]}"; do
        if [[ $line == *"Main window shown"* ]]; then break; fi
    done
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(( (end - start) / 1000000 ))
}
measure >/dev/null
test -f "$work/settings.json"
times=()
for _ in $(seq "$runs"); do times+=("$(measure)"); done
echo "runs (ms): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median (ms):", (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
