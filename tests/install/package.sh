#!/usr/bin/env bash
# The Debian package: cpack builds it once, dpkg-deb lists its dependencies
# (found by dpkg-shlibdeps), and the programs unpacked from it into a
# throwaway root run.
set -euo pipefail
SOURCE_DIR="$1" BINARY_DIR="$2"
source "$SOURCE_DIR/tests/install/common.sh"

(cd "$work" && timeout 600 cpack -G DEB --config "$BINARY_DIR/CPackConfig.cmake" -B "$work/out" > "$work/cpack.out" 2>&1) \
  || fail "cpack: $(tail -20 "$work/cpack.out")"
debs=("$work"/out/tessivane_*.deb)
[ -f "${debs[0]}" ] || fail "no tessivane_*.deb: $(ls "$work/out")"
deb="${debs[0]}"

info="$(dpkg-deb -I "$deb")"
grep -q '^ Package: tessivane$' <<< "$info" || fail "package name: $info"
depends="$(sed -n 's/^ Depends: //p' <<< "$info")"
[ -n "$depends" ] || fail "no Depends line: $info"
# Found by dpkg-shlibdeps from the programs, not written by hand.
for lib in libc6 libqt6widgets6 libstdc++6; do
  grep -q "$lib" <<< "$depends" || fail "Depends lacks $lib: $depends"
done

contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/ftpclient ./usr/bin/trackpage ./usr/share/tessivane/TESSIV.HLP ./usr/share/man/man1/ftpclient.1; do
  grep -q " $f\$" <<< "$contents" || fail "$f is not in the package"
done
grep -q ' ./usr/share/applications/.*\.desktop$' <<< "$contents" || fail "no desktop entry in the package"

dpkg -x "$deb" "$work/root"
version="$("$work/root/usr/bin/ftpclient" --version)" || fail "the unpacked ftpclient --version"
grep -q "^ftpclient (Tessivane) $(sed -n 's/^ Version: //p' <<< "$info")\$" <<< "$version" \
  || fail "--version '$version' is not the package's version"
"$work/root/usr/bin/trackpage" --version > /dev/null || fail "the unpacked trackpage --version"
echo "package: ok ($(basename "$deb")); Depends: $depends"
