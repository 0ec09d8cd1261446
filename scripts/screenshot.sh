#!/usr/bin/env bash
# Takes the picture of the main window that the AppStream entry shows:
# starts the demo FTP server on 127.0.0.1, opens the window on it without a
# display and writes packaging/screenshot.png. Run after a release build.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
out="${1:-$repo/packaging/screenshot.png}"
[ -x build/window-screenshot ] || cmake --build build -j2 --target window-screenshot >/dev/null

work="$(mktemp -d /tmp/tessivane-shot.XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root/docs" "$work/root/incoming" "$work/root/pub" "$work/client/projects" "$work/client/photos"
printf 'Welcome to the demo server.\r\n' > "$work/root/readme.txt"
printf 'line one\nline two\n' > "$work/root/docs/notes.txt"
head -c 65536 /dev/zero > "$work/root/pub/release.tar.gz"
head -c 4096 /dev/zero > "$work/root/pub/checksums.txt"
printf 'notes\n' > "$work/client/todo.txt"
head -c 20000 /dev/zero > "$work/client/report.pdf"

/usr/bin/python3 scripts/demo_ftp_server.py "$work/root" > "$work/server.out" 2>/dev/null &
server_pid=$!
port=""
for _ in $(seq 50); do
  port="$(sed -n 's/^PORT //p' "$work/server.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "screenshot: the demo FTP server did not start" >&2; exit 1; }

cat > "$work/client/TESSIV.INI" <<INI
[_config_]
MAILADDR=demo@example.invalid
SESSION=demo
AUTOSTART=0
DOLOG=0
[demo]
HOST=127.0.0.1
PORT=$port
UID=anonymous
INI
cd "$work/client"
XDG_CONFIG_HOME="$work/xdg" timeout 60 "$repo/build/window-screenshot" "$out" demo:/
echo "screenshot: $out"
