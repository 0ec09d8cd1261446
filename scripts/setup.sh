#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  googletest libgtest-dev
  qt6-base-dev qt6-qpa-plugins
  libcanberra-dev
  python3 python3-pyftpdlib
  openssl python3-openssl
  vsftpd
  libssh-dev openssh-server openssh-client
  clang
  curl lftp
  xvfb xauth xdotool procps
  libsecret-1-dev libsecret-tools gnome-keyring dbus
  libssl-dev python3-openssl openssl
  desktop-file-utils appstream librsvg2-bin man-db groff-base dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
