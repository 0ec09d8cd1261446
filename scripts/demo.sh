#!/usr/bin/env bash
# The main job: set up, build, start the bundled demo FTP server on 127.0.0.1
# and run ftpclient against it. On a display the client opens on the demo
# server's remote directory (log on as anonymous, or as demo/demo to write);
# without one it receives a file and sends one through command-line
# transfers and prints what happened.
#
# The demo server speaks FTP over TLS with a certificate made for it at
# start, and the demo profile requires TLS and pins that certificate.
# DEMO_TLS=0 runs it in clear instead. DEMO_SFTP=1 serves the same tree
# over SFTP as well, from an sshd of the demo's own (Debian openssh-server:
# its own host key, pinned in the profile "sftp-demo", a client key of its
# own, a free port of 127.0.0.1; never the system's service or port 22).
set -euo pipefail
DEMO_TLS="${DEMO_TLS:-1}"
DEMO_SFTP="${DEMO_SFTP:-0}"
cd "$(dirname "$0")/.."
repo="$PWD"
scripts/setup.sh
scripts/build.sh release >/dev/null

work="$(mktemp -d /tmp/tessivane-demo.XXXXXX)"
server_pid=""
sshd_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A small sample tree: text, binary and a subdirectory.
mkdir -p "$work/root/docs" "$work/root/incoming" "$work/client"
printf 'Welcome to the Tessivane demo server.\r\nThis file has CR LF line ends.\r\n' > "$work/root/readme.txt"
printf 'line one\nline two\n' > "$work/root/docs/notes.txt"
head -c 65536 /dev/urandom > "$work/root/random.bin"

# A certificate for 127.0.0.1, valid for the demo's day; the profile pins its
# SHA-256 fingerprint ("sha256:" and lower-case hex without colons).
tls_args=()
tls_keys=""
if [ "$DEMO_TLS" = 1 ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1/O=Tessivane demo" \
    -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$work/server.key" -out "$work/server.crt" 2>/dev/null
  fingerprint="$(openssl x509 -in "$work/server.crt" -noout -fingerprint -sha256 | sed 's/^.*=//; s/://g' | tr 'A-F' 'a-f')"
  tls_args=("$work/server.crt" "$work/server.key")
  tls_keys=$'\n'"TLS=2"$'\n'"CERT=sha256:$fingerprint"
fi

/usr/bin/python3 scripts/demo_ftp_server.py "$work/root" "${tls_args[@]}" > "$work/server.out" 2>/dev/null &
server_pid=$!
port=""
for _ in $(seq 50); do
  port="$(sed -n 's/^PORT //p' "$work/server.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "demo: the demo FTP server did not start" >&2; exit 1; }
if [ "$DEMO_TLS" = 1 ]; then
  echo "demo: FTP server with TLS on 127.0.0.1:$port serving $work/root"
  echo "demo: its certificate's SHA-256 is pinned in the demo profile: $fingerprint"
else
  echo "demo: FTP server on 127.0.0.1:$port serving $work/root (in clear: DEMO_TLS=0)"
fi

sftp_profile=""
if [ "$DEMO_SFTP" = 1 ]; then
  [ -x /usr/sbin/sshd ] || { echo "demo: DEMO_SFTP=1 needs openssh-server (/usr/sbin/sshd)" >&2; exit 1; }
  ssh-keygen -q -t ed25519 -N '' -f "$work/host_ed25519" -C demo-host
  ssh-keygen -q -t ed25519 -N '' -f "$work/client_ed25519" -C demo-client
  cp "$work/client_ed25519.pub" "$work/authorized_keys"
  host_key="$(ssh-keygen -lf "$work/host_ed25519.pub" | awk '{print $2}')"
  sftp_port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  [ "$(id -u)" = 0 ] && mkdir -p /run/sshd
  cat > "$work/sshd_config" <<SSHD
Port $sftp_port
ListenAddress 127.0.0.1
HostKey $work/host_ed25519
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
Subsystem sftp internal-sftp
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UseDNS no
SSHD
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2> "$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$sftp_port") 2>/dev/null && break
    sleep 0.1
  done
  echo "demo: SFTP on 127.0.0.1:$sftp_port (profile sftp-demo, host key $host_key pinned)"
  sftp_profile=$'\n'"[sftp-demo]"$'\n'"HOST=127.0.0.1"$'\n'"PORT=$sftp_port"$'\n'"PROTOCOL=SFTP"
  sftp_profile+=$'\n'"HOSTKEY=$host_key"$'\n'"KEYFILE=$work/client_ed25519"$'\n'"DIR=$work/root"
fi

# The demo profile; the client finds TESSIV.INI in its current directory.
cat > "$work/client/TESSIV.INI" <<INI
[_config_]
MAILADDR=demo@example.invalid
SESSION=demo
AUTOSTART=0
[demo]
HOST=127.0.0.1
PORT=$port
UID=anonymous$tls_keys$sftp_profile
INI
cd "$work/client"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: opening ftpclient on the demo server; close its window to end the demo"
  if [ "$DEMO_SFTP" = 1 ]; then "$repo/build/ftpclient" "sftp-demo:$work/root" || true; else "$repo/build/ftpclient" demo:/ || true; fi
  exit 0
fi

echo "demo: no display; command-line transfers instead"
echo "--- ftpclient demo:/readme.txt"
"$repo/build/ftpclient" demo:/readme.txt 2>&1 | grep -v '^QStandardPaths' || true
cmp -s readme.txt "$work/root/readme.txt" && echo "demo: readme.txt received byte for byte"
printf 'sent by the Tessivane demo\n' > hello.txt
echo "--- ftpclient local:hello.txt demo:/incoming/hello.txt"
"$repo/build/ftpclient" local:hello.txt demo:/incoming/hello.txt 2>&1 | grep -v '^QStandardPaths' || true
cmp -s hello.txt "$work/root/incoming/hello.txt" && echo "demo: hello.txt sent byte for byte"

if [ "$DEMO_SFTP" = 1 ]; then
  rm -f readme.txt
  echo "--- ftpclient sftp-demo:$work/root/readme.txt"
  "$repo/build/ftpclient" "sftp-demo:$work/root/readme.txt" 2>&1 | grep -v '^QStandardPaths' || true
  cmp -s readme.txt "$work/root/readme.txt" && echo "demo: readme.txt received over SFTP byte for byte"
  echo "--- ftpclient local:hello.txt sftp-demo:$work/root/incoming/hello-sftp.txt"
  "$repo/build/ftpclient" local:hello.txt "sftp-demo:$work/root/incoming/hello-sftp.txt" 2>&1 | grep -v '^QStandardPaths' || true
  cmp -s hello.txt "$work/root/incoming/hello-sftp.txt" && echo "demo: hello.txt sent over SFTP byte for byte"
fi
