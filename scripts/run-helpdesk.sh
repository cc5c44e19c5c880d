#!/usr/bin/env bash
# Installs what is missing, builds the help desk and serves it on its
# embedded SQLite database at http://127.0.0.1:$HD_PORT (default 8080).
# The first run creates the demo install in var/helpdesk and prints the demo
# users' generated passwords once; later runs reuse that install.
set -euo pipefail

# Passes the host's output on, its "PORT <n>" line (said for scripts, once
# it listens) as the address in words: people read the address once, and
# only when the help desk answers there.
say_address() {
  local line
  while IFS= read -r line; do
    case "$line" in
      "PORT "*) echo "The help desk is at http://$1:${line#PORT }/qvLogon.asp   (Ctrl-C stops it)" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
}
# Sourced (tests/run_helpdesk_test.sh), the script only defines the above.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then return 0; fi

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
port=${HD_PORT:-8080}
case "$port" in
  '' | *[!0-9]*) echo "run-helpdesk: HD_PORT must be a port number, not \"$port\"" >&2; exit 2 ;;
esac

bash scripts/setup.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF -DHD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
admin=build/config/hdadmin
hdhost=build/host/hdhost
[ -x "$hdhost" ] || { echo "run-helpdesk: the web host was not built ($hdhost)" >&2; exit 1; }

# The components are found through the build's registration file; the
# install folder through its own registry file.
export HD_REGISTRY_FILE="$root/build/registry.tsv"
dir="$root/var/helpdesk"
export HD_REGISTRY_INI="$dir/registry.ini"

# The marker is written last, so a first run that was interrupted is made again.
if [ ! -f "$dir/.demo-ready" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 700 "$dir"
  "$admin" install "$dir" --demo --registry "$HD_REGISTRY_INI" >/dev/null
  declare -A passwords
  for user in TECH SUPPORT CUSTOMER NORTHFIELD; do
    passwords[$user]=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
    printf '%s\n' "${passwords[$user]}" | "$admin" password "$user" --registry "$HD_REGISTRY_INI" >/dev/null
  done
  touch "$dir/.demo-ready"
  echo
  echo "Demo install created in $dir. The demo users and their passwords"
  echo "(shown this once; set another with: $admin password USER --registry $HD_REGISTRY_INI):"
  for user in TECH SUPPORT CUSTOMER NORTHFIELD; do
    printf '  %-11s %s\n' "$user" "${passwords[$user]}"
  done
  echo
else
  # An install made by an earlier build: its database gets what is new
  # (tables, columns); data, key, passwords and settings are kept.
  "$admin" install "$dir" --registry "$HD_REGISTRY_INI" >/dev/null
fi

exec "$hdhost" --address 127.0.0.1 --port "$port" --env "$dir/helpdesk.env" > >(say_address 127.0.0.1)
