#!/usr/bin/env bash
# Runs the keyring tests against a Secret Service of their own: a private
# session bus (dbus-run-session) with gnome-keyring-daemon unlocked by a
# password on its standard input, in a throwaway home, all ended at exit.
set -euo pipefail
SOURCE_DIR="$1" BINARY_DIR="$2"
if [ "${TESSIV_IN_SESSION:-}" != 1 ]; then
  source "$SOURCE_DIR/tests/install/common.sh"
  for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_DATA_HOME="$work/home/data" TESSIV_IN_SESSION=1 \
    timeout 300 dbus-run-session -- bash "$0" "$@"
  exit $?
fi

# Inside the session bus: the keyring daemon first, in the foreground so
# that it is ours to end, unlocked (a fresh login keyring is created with the
# password on its standard input); then the tests once it owns its bus name.
printf 'keyring-test\n' | gnome-keyring-daemon --foreground --unlock --components=secrets > /dev/null 2>&1 &
keyring_pid=$!
trap 'kill "$keyring_pid" 2>/dev/null; wait "$keyring_pid" 2>/dev/null || true' EXIT
owned=""
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    owned=1
    break
  fi
  sleep 0.1
done
[ -n "$owned" ] || { echo "FAIL: gnome-keyring-daemon did not come up on the session bus" >&2; exit 1; }
TESSIV_SECRET_SERVICE=1 QT_QPA_PLATFORM=offscreen TESSIV_UNATTENDED=1 TESSIV_BINARY_DIR="$BINARY_DIR" \
  timeout 240 "$BINARY_DIR/test_config_keyring" --gtest_filter='KeyringTest.WithAService*'
