# Shared by the install tests: a temporary folder removed at exit, the tests'
# pyftpdlib server on a free port of 127.0.0.1, and failing with a reason.
# Sourced with SOURCE_DIR and BINARY_DIR set.

work="$(mktemp -d /tmp/tessiv-install.XXXXXX)"
server_pid=""
extra_cleanup=""
cleanup() {
  [ -n "$extra_cleanup" ] && eval "$extra_cleanup"
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# start_server ROOT USER PASSWORD [SERVER OPTIONS...]: sets port.
start_server() {
  /usr/bin/python3 "$SOURCE_DIR/tests/servers/pyftpd_server.py" "$@" > "$work/server.out" 2>/dev/null &
  server_pid=$!
  port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/^PORT //p' "$work/server.out")"
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  fail "the pyftpdlib server did not start"
}
