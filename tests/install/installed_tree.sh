#!/usr/bin/env bash
# cmake --install into a temporary prefix: the installed ftpclient transfers a
# file without a display, finds its files under share/tessivane, and the
# desktop entry, the AppStream entry and both manual pages are valid.
set -euo pipefail
SOURCE_DIR="$1" BINARY_DIR="$2"
source "$SOURCE_DIR/tests/install/common.sh"

prefix="$work/prefix"
timeout 120 cmake --install "$BINARY_DIR" --prefix "$prefix" > "$work/install.out" || fail "cmake --install: $(cat "$work/install.out")"
for f in bin/ftpclient bin/trackpage share/tessivane/TESSIV.HLP share/tessivane/link-up.wav \
         share/man/man1/ftpclient.1 share/man/man1/trackpage.1; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
desktop=("$prefix"/share/applications/*.desktop)
metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
[ -f "${desktop[0]}" ] && [ -f "${metainfo[0]}" ] || fail "no desktop or AppStream entry installed"
id="$(basename "${desktop[0]}" .desktop)"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon named $id"
[ -f "$prefix/share/icons/hicolor/48x48/apps/$id.png" ] || fail "no 48x48 icon named $id"

# The entry is what a menu and a link need.
timeout 30 desktop-file-validate "${desktop[0]}" || fail "desktop-file-validate"
grep -qx 'Categories=Network;FileTransfer;' "${desktop[0]}" || fail "categories"
for scheme in ftp ftps ftpes; do
  grep -q "^MimeType=.*x-scheme-handler/$scheme;" "${desktop[0]}" || fail "no handler for $scheme"
done
grep -qx "Icon=$id" "${desktop[0]}" || fail "the entry names another icon"
timeout 60 appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate"

# Both pages render without a terminal and without warnings.
for page in ftpclient trackpage; do
  text="$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat timeout 30 man -l "$prefix/share/man/man1/$page.1" 2> "$work/man.err")" \
    || fail "man -l $page.1"
  [ -s "$work/man.err" ] && fail "man -l $page.1 warned: $(cat "$work/man.err")"
  grep -q "^NAME" <<< "$text" || fail "$page.1 has no NAME section"
  grep -q -- "--version" <<< "$text" || fail "$page.1 does not list --version"
  timeout 30 groff -man -ww -z "$prefix/share/man/man1/$page.1" 2> "$work/groff.err"
  [ -s "$work/groff.err" ] && fail "groff warned on $page.1: $(cat "$work/groff.err")"
done

# The installed program against the server, headless, from a folder of its own.
mkdir -p "$work/root/pub" "$work/client"
printf 'installed\r\nbytes\n' > "$work/root/pub/readme.txt"
start_server "$work/root" user secret --command-log "$work/commands.log"
# An anonymous logon: the profile names no user.
printf '[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n[srv]\nHOST=127.0.0.1\nPORT=%s\n' \
  "$port" > "$work/client/TESSIV.INI"
(cd "$work/client" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/xdg" \
  timeout 60 "$prefix/bin/ftpclient" srv:/pub/readme.txt > "$work/client.out" 2>&1) \
  || fail "the installed ftpclient failed: $(cat "$work/client.out")"
cmp -s "$work/client/readme.txt" "$work/root/pub/readme.txt" || fail "the received file differs"
# A clicked link runs the desktop entry's own command. It opens the window on
# the link's folder and writes nothing, whatever the link's path holds; without
# a display it ends with status 1, having fetched nothing.
exec_line="$(sed -n 's/^Exec=//p' "${desktop[0]}")"
[ "${exec_line%% *}" = ftpclient ] || fail "the desktop entry runs something else: $exec_line"
mkdir -p "$work/home" "$work/tmp"
printf '[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n' > "$work/home/TESSIV.INI"
printf 'mine\n' > "$work/home/readme.txt"
printf 'mine too\n' > "$work/home/.bashrc"
cp "$work/root/pub/readme.txt" "$work/root/pub/.bashrc"
run_link() { # LINK DISPLAYED(0|1)
  local command="${exec_line//%u/$1}"
  command="$prefix/bin/${command}"
  : > "$work/commands.log"
  if [ "$2" = 0 ]; then
    (cd "$work/home" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/xdg" timeout 60 $command \
      > "$work/link.out" 2>&1) && fail "a link without a display ended with status 0: $1"
    return 0
  fi
  # Ended by a signal below, it leaves its temporary files where TMPDIR says: in $work.
  (cd "$work/home" && env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/xdg" TMPDIR="$work/tmp" \
    timeout 60 xvfb-run -a $command \
    > "$work/link.out" 2>&1) &
  local runner=$!
  for _ in $(seq 300); do
    grep -q ' MLSD$' "$work/commands.log" && break
    sleep 0.1
  done
  sleep 0.5
  grep -q ' MLSD$' "$work/commands.log" || fail "the link's window listed nothing: $1 $(cat "$work/link.out")"
  pkill -f "^$prefix/bin/ftpclient " || true
  wait "$runner" 2>/dev/null || true
}
for displayed in 0 1; do
  for link in "ftp://127.0.0.1:$port/pub/x/local:$work/home/victim" "ftp://127.0.0.1:$port/pub/.bashrc" \
              "ftp://127.0.0.1:$port/pub/readme.txt" "ftp://127.0.0.1:$port/pub/readme.txt%20local:$work/home/victim"; do
    run_link "$link" "$displayed"
    grep -q ' RETR$' "$work/commands.log" && fail "a link fetched a file: $link"
    [ -e "$work/home/victim" ] && fail "a link wrote a file of its path's choosing: $link"
    [ "$(cat "$work/home/readme.txt")" = mine ] && [ "$(cat "$work/home/.bashrc")" = "mine too" ] \
      || fail "a link replaced a file here: $link"
  done
done
"$prefix/bin/ftpclient" --version | grep -q '^ftpclient (Tessivane) ' || fail "installed ftpclient --version"
"$prefix/bin/trackpage" --version | grep -q '^trackpage (Tessivane) ' || fail "installed trackpage --version"
echo "installed tree: ok"
