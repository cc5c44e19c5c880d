#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test the help desk.
# Safe to run again: apt-get skips what is already there.
# "setup.sh run" installs only what building and serving needs
# (scripts/run-helpdesk.sh): no browser, node or npm package.
set -euo pipefail
mode=${1:-all}
case "$mode" in
  all | run) ;;
  *) echo "setup: the mode is \"run\" or none, not \"$mode\"" >&2; exit 2 ;;
esac
pkgs=(
  build-essential cmake g++ clang libclang-rt-14-dev pkg-config
  unixodbc unixodbc-dev libsqliteodbc libsqlite3-dev odbc-postgresql postgresql sqlite3
  libtomlplusplus-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libicu-dev libcpp-httplib-dev libhttp-parser-dev zlib1g-dev libpam0g-dev libpam-wrapper wrk
  libroaring-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The browser tests: Debian's chromium (never a downloaded browser) and node
# with npm, unless a node is already installed (a node package that bundles
# npm conflicts with Debian's npm).
if [ "$mode" = all ]; then
  dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed' || missing+=(chromium)
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
# playwright-core for the browser tests, pinned by tests/browser/package-lock.json.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$mode" = all ] && [ ! -d "$root/tests/browser/node_modules/playwright-core" ]; then
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund)
fi
