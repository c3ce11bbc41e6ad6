#!/usr/bin/env bash
# Opens the 24-hour recording at a 2 ms period (43.2 million rows, about 1.3 GB; made once by
# quarn-session-gen and kept in SESSION_FILE, default /tmp/quarn-session-24h.csv) in the session
# viewer, offscreen at 920 x 800 like the live chart's redraw bench: time to the drawn overview,
# resident memory, and the chart's redraw while zooming and panning. With "shots DIR", a second run
# under Xvfb at 1600 x 1000 saves screenshots zoomed out, zoomed in with markers, and with a
# one-hour session overlaid. The redraw is also measured with that hour overlaid.
#   bench/session_open.sh [shots DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
file=${SESSION_FILE:-/tmp/quarn-session-24h.csv}
overlay=${OVERLAY_FILE:-/tmp/quarn-session-1h.csv}
[ -s "$file" ] || { build/bench/quarn-session-gen "$file.part" 24 2 && mv "$file.part" "$file"; }
[ -s "$overlay" ] || { build/bench/quarn-session-gen "$overlay.part" 1 2 && mv "$overlay.part" "$overlay"; }
cat "$file" >/dev/null  # from the page cache, as a file just recorded or opened again
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# The machine may be shared: its load beside the figures says how much of the wall time is ours.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen build/bench/quarn-session-bench "$file" --overlay "$overlay"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${1:-}" = shots ]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/quarn-session-bench "$file" --size 1600x1000 \
        --overlay "$overlay" --shots "${2:-/tmp/quarn-session-shots}" >/dev/null
fi
