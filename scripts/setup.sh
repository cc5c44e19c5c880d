#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test the help desk.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
pkgs=(
  build-essential cmake g++ clang libclang-rt-14-dev pkg-config
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql
  libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libcpp-httplib-dev libpam0g-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
