#!/usr/bin/env bash
# Makes the test certificates in DIR: a CA, and server certificates for
# 127.0.0.1 / localhost signed by it (good.pem), one for ::1 (ipv6.pem), an
# expired one (expired.pem) and one for another name (wrongname.pem), plus two self-signed ones
# (self.pem, other.pem). Each NAME.pem holds the certificate, NAME.key its key.
set -euo pipefail
dir=$1
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 30 -subj "/CN=Tessivane Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

mkdir -p ca.db
: > ca.db/index.txt
echo 01 > ca.db/serial
cat > ca.cnf <<CNF
[ca]
default_ca = test
[test]
dir = $dir/ca.db
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
certificate = $dir/ca.pem
private_key = $dir/ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[any]
commonName = supplied
CNF

# name, subject alternative names, then openssl ca's validity options
sign() {
  local name=$1 san=$2
  shift 2
  key "$name.key"
  openssl req -new -key "$name.key" -out "$name.csr" -subj "/CN=$name test server" -addext "subjectAltName=$san"
  openssl ca -batch -notext -config ca.cnf -in "$name.csr" -out "$name.pem" "$@" 2>/dev/null
}
sign good "IP:127.0.0.1,DNS:localhost" -days 30
sign ipv6 "IP:::1" -days 30
sign expired "IP:127.0.0.1,DNS:localhost" -startdate 20200101000000Z -enddate 20200201000000Z
sign wrongname "DNS:ftp.elsewhere.example" -days 30

for name in self other; do
  key "$name.key"
  openssl req -x509 -new -key "$name.key" -out "$name.pem" -days 30 -subj "/CN=$name self-signed" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
done
