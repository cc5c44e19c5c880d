#!/usr/bin/env bash
# The web host under slow, idle and many clients, on loopback addresses
# (bench/host_clients.mjs): a throwaway demo install and a fresh host for each
# of three runs, with the host's peak memory after each.
#   slow   256 slow connections from one address and 1,000 idle kept-alive
#          ones; ordinary users on another address: p99 of their pages
#   soak   64 kept-alive browsers viewing and saving calls: every browser's
#          p99, connection resets
#   burst  80 logons at once: their times, pages meanwhile, peak memory
# Targets: slow p99 under 1 s; soak worst browser p99 under 1 s, no reset.
#
#   bench/host_clients.sh    HD_LOAD_SECONDS (default 20) a run
#                            HD_LOAD_BUILD (default build-bench) the build folder
#                            HD_LOAD_SKIP_BUILD=1 uses the build folder as it is
#                            HD_LOAD_MODES (default "slow soak burst")
#                            HD_LOAD_WORKERS (default 16) the host's page workers
#                            HD_LOAD_CONNECT an ODBC connection string of an
#                            empty database: the demo install goes there
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=host_clients
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-20}
build=$(realpath -m "${HD_LOAD_BUILD:-build-bench}")

command -v node >/dev/null || { echo "host_clients: node is missing (scripts/setup.sh)" >&2; exit 1; }
if [ "${HD_LOAD_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF >/dev/null
  targets=$(cmake --build "$build" --target help |
            sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\)$/\1/p')
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets
fi
[ -x "$build"/host/hdhost ] || { echo "host_clients: $build/host/hdhost was not built" >&2; exit 1; }
# 1,256 client sockets and as many on the host's side.
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/hd-clients.XXXXXX)
host_pid=""
trap hd_cleanup EXIT
export HD_REGISTRY_FILE="$build/registry.tsv"
password=$(hd_new_password)

export HD_REGISTRY_INI="$work/registry.ini"
connect=()
if [ -n "${HD_LOAD_CONNECT:-}" ]; then connect=(--connect "$HD_LOAD_CONNECT"); fi
hd_install_demo "$build"/config/hdadmin "$work/install" "$HD_REGISTRY_INI" "$password" ${connect[@]+"${connect[@]}"}

for mode in ${HD_LOAD_MODES:-slow soak burst}; do
  rm -f "$work/out"
  mkfifo "$work/out"
  "$build"/host/hdhost --address 127.0.0.1 --port 0 --workers "${HD_LOAD_WORKERS:-16}" \
    --env "$work/install/helpdesk.env" \
    >"$work/out" 2>"$work/$mode.log" &
  host_pid=$!
  hd_await_port "$work/out" "$work/$mode.log"
  figures=$(node bench/host_clients.mjs "$mode" "http://127.0.0.1:$port" "$password" "$seconds")
  peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$host_pid/status")
  kill "$host_pid"
  wait "$host_pid" || true
  host_pid=""
  echo "$mode: $figures host_peak_mib=$peak"
done
