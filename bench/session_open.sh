#!/usr/bin/env bash
# Opens the 24-hour recording at a 2 ms period (43.2 million rows, about 1.3 GB; made once by
# quarn-session-gen and kept in SESSION_FILE, default /tmp/quarn-session-24h.csv) in the session
# viewer under Xvfb: time to the drawn overview, resident memory, and the chart's redraw while
# zooming and panning. With "shots DIR", screenshots zoomed out, zoomed in with markers, and with a
# one-hour session overlaid.
#   bench/session_open.sh [shots DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"; fi
file=${SESSION_FILE:-/tmp/quarn-session-24h.csv}
overlay=${OVERLAY_FILE:-/tmp/quarn-session-1h.csv}
[ -s "$file" ] || { build/bench/quarn-session-gen "$file.part" 24 2 && mv "$file.part" "$file"; }
[ -s "$overlay" ] || { build/bench/quarn-session-gen "$overlay.part" 1 2 && mv "$overlay.part" "$overlay"; }
cat "$file" >/dev/null  # from the page cache, as a file just recorded or opened again
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
args=("$file")
if [ "${1:-}" = shots ]; then args+=(--overlay "$overlay" --shots "${2:-/tmp/quarn-session-shots}"); fi
build/bench/quarn-session-bench "${args[@]}"
