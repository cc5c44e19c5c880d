#!/usr/bin/env bash
# The web host's own cost of the edit-call page: CPU time (user + system)
# and minor page faults of the hdhost process per page, at 1 and 8 wrk
# connections, one worker. Unlike pages/s these hardly move when other
# programs share the machine's cores, so before/after comparisons of the
# host (copies, allocator, settings files) stay readable on a busy machine.
#
#   bench/host_cpu.sh <build folder> <sqlite|postgresql> [VAR=value ...]
#     the build folder holds host/hdhost, config/hdadmin and registry.tsv
#     (an optimised one: build-bench of bench/page_bench.sh);
#     VAR=value pairs go into the host's environment only
#     (LD_PRELOAD=... to try another allocator, MALLOC_*_=... for glibc's)
#     HD_LOAD_SECONDS    seconds a run (default 8)
#     HD_BENCH_PG_ADMIN  psql/createdb options of the PostgreSQL server
#                        (default "-h 127.0.0.1 -p 54329 -U hd")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
hd_name=host_cpu
# shellcheck source=bench/lib_host.sh
. "$root/bench/lib_host.sh"
[ $# -ge 2 ] || { echo "usage: bench/host_cpu.sh <build folder> <sqlite|postgresql> [VAR=value ...]" >&2; exit 2; }
build=$(cd "$1" && pwd); db=$2; shift 2
seconds=${HD_LOAD_SECONDS:-8}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
read -r -a pg_args <<<"$pg_admin"
command -v wrk >/dev/null || { echo "$hd_name: wrk is missing" >&2; exit 1; }
hd_setup_work hd-hostcpu "$build"
password=$(hd_new_password)
connect=()
if [ "$db" = postgresql ]; then
  pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
  dropdb "${pg_args[@]}" --if-exists hd_host_cpu >/dev/null
  createdb "${pg_args[@]}" hd_host_cpu
  connect=(--connect "DRIVER={PostgreSQL Unicode};Server=$(pg_opt -h);Port=$(pg_opt -p);Database=hd_host_cpu;UID=$(pg_opt -U)")
fi
hd_install_demo "$build/config/hdadmin" "$work/install" "$work/registry.ini" "$password" ${connect[@]+"${connect[@]}"}
export HD_REGISTRY_INI="$work/registry.ini"
mkfifo "$work/out"
env "$@" "$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 1 --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"
base="http://127.0.0.1:$port"
hd_logon "$base" "$work/jar" "$password" TECH
call=$(curl -fsS -b "$work/jar" "$base/qvViewOpenCalls.asp" | grep -o 'call_no=[0-9]*' | head -n 1 | cut -d= -f2)
[ -n "$call" ] || { echo "$hd_name: no open call on the list" >&2; exit 1; }
url="$base/qvEditACall.asp?call_no=$call"
curl -fsS -o /dev/null -b "$work/jar" "$url"
tck=$(getconf CLK_TCK)
# minor faults, and user + system ticks, of the host
counters() { awk '{ print $10, $14 + $15 }' "/proc/$host_pid/stat"; }
for conns in 1 8; do
  wrk -t1 -c"$conns" -d2s -H "Cookie: $cookie" "$url" >/dev/null  # the worker's memory reaches its size
  read -r f0 t0 <<<"$(counters)"
  pages=$(wrk -t1 -c"$conns" -d"${seconds}s" -H "Cookie: $cookie" "$url" | awk '/requests in/ { print $1 }')
  read -r f1 t1 <<<"$(counters)"
  awk -v d="$db" -v c="$conns" -v n="$pages" -v f=$((f1 - f0)) -v t=$((t1 - t0)) -v k="$tck" -v e="$*" \
    'BEGIN { printf "%-10s conns %d  pages %6d  host cpu ms/page %6.3f  minor faults/page %5.1f  %s\n",
             d, c, n, t * 1000 / k / n, f / n, e }'
done
