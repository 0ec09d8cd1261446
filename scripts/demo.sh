#!/usr/bin/env bash
# The main job: set up, build, and run the program on an example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
out="$(mktemp -d)"
(cd "$out" && "$OLDPWD/build/trackpage" 'C:\WEB\ART' 'D:\SITE\PAGES' v0=1 v1=0 v2=1 v3=0 v4=1 v5=0 v6=1 v7=0 v8=1 v9=0 v10=1 v11=0)
echo "trackpage wrote $out/tracker1.htm:"
cat "$out/tracker1.htm"
