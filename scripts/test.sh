#!/usr/bin/env bash
# Sets up, builds (normal and sanitizer builds) and runs every test.
# Extra arguments go to ctest, e.g. scripts/test.sh -L engine
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for kind in release sanitize; do
  dir=build; [ "$kind" = sanitize ] && dir=build-asan
  echo "=== $kind build ==="
  scripts/build.sh "$kind"
  echo "=== $kind tests ==="
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j2 "$@") || status=1
done
exit $status
