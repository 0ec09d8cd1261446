#!/usr/bin/env bash
# xvfb_check.sh [program]: starts ftpclient on a virtual display with fresh
# settings (no connect dialog at start), waits for its main window, closes it with Alt+X as a user would,
# and checks that the process then ends with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/ftpclient}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$@"
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# No connect dialog at start: the check is about the main window alone.
mkdir -p "$home/.config/tessivane"
printf '[_config_]\nAUTOSTART=0\n' > "$home/.config/tessivane/TESSIV.INI"
HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb "$program" &
pid=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Tessivane$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "xvfb_check: no main window appeared" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep 0.5
xdotool windowfocus --sync "$window" key alt+x
status=0
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "xvfb_check: the program did not end after Alt+X" >&2
  kill "$pid"
  exit 1
fi
wait "$pid" || status=$?
echo "xvfb_check: window $window opened, program ended with status $status"
exit "$status"
