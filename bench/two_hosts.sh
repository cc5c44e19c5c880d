#!/usr/bin/env bash
# Two hosts over one PostgreSQL install, as behind a balancer: each holds its
# own sets of calls (docs/call-sets.md). Times each host's start (until it
# listens) and its build of the sets in the background (until the build's
# statement has left the server), with its memory after; then a call's
# problem is changed by another connection and the next knowledge-base
# search on each host must find it by a word no call held, and must no
# longer once the change is undone.
#
#   bench/two_hosts.sh <install folder>   a kept PostgreSQL install of
#                      bench/mixed_load.sh (registry.ini, password, install/)
#     HD_LOAD_BUILD       optimised build folder (default build-rel)
#     HD_BENCH_PG_ADMIN   psql options of its server (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB      its database (default hd_mixed_1m)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=two_hosts
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
dir=$(realpath "${1:?an install folder}")
build=$(realpath -m "${HD_LOAD_BUILD:-build-rel}")
read -r -a pg_args <<<"${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}"
pg_db=${HD_BENCH_PG_DB:-hd_mixed_1m}
hd_setup_work two-hosts "$build"
export HD_REGISTRY_INI="$dir/registry.ini"
password=$(cat "$dir/password")
sql() { psql "${pg_args[@]}" -d "$pg_db" -qtAc "$1"; }
now_ms() { date +%s%3N; }

pids=() ports=() cookies=()
cleanup_hosts() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  hd_cleanup
}
trap cleanup_hosts EXIT

# The build's statement reads every call's two texts upper-cased.
building() { sql "SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%UPPER(lc.problem)%' AND pid <> pg_backend_pid()"; }

search() {  # search <host index> <words>: the results page
  curl -fsS -b "${cookies[$1]}" \
    "http://127.0.0.1:${ports[$1]}/qvKnowledgeBase.asp?searchstr=$2&product=&searchoptions=1&keywordoptions=1"
}

for h in 0 1; do
  rm -f "$work/out$h"; mkfifo "$work/out$h"
  started=$(now_ms)
  HD_CALL_SETS=background "$build/host/hdhost" --address 127.0.0.1 --port 0 --env "$dir/install/helpdesk.env" \
    >"$work/out$h" 2>"$work/host$h.log" &
  pids[h]=$!
  hd_await_port "$work/out$h" "$work/host$h.log"
  ports[h]=$port
  echo "host $h: listening after $(( $(now_ms) - started )) ms"
  hd_logon "http://127.0.0.1:$port" "$work/jar$h" "$password"
  cookies[h]=$cookie
  started=$(now_ms)
  t=$(now_ms); search "$h" "error+update" >/dev/null; first=$(( $(now_ms) - t ))
  sleep 0.5
  while [ "$(building)" -gt 0 ]; do sleep 0.5; done
  built=$(( $(now_ms) - started ))
  t=$(now_ms); search "$h" "error+update" >/dev/null; after=$(( $(now_ms) - t ))
  echo "host $h: first search ${first} ms (statements), sets built in ${built} ms, then ${after} ms;" \
       "RSS $(awk '/VmRSS/ {printf "%.1f MiB", $2 / 1024}' "/proc/${pids[h]}/status")"
done

call=$(sql "SELECT MAX(call_no) / 2 FROM logged_calls")
word="ZQ$(head -c 6 /dev/urandom | od -An -tu4 | tr -d ' \n')"
for h in 0 1; do
  if search "$h" "$word" | grep -q "call_no=$call\b"; then echo "$hd_name: $word found before the change" >&2; exit 1; fi
done
sql "UPDATE logged_calls SET problem = COALESCE(problem, '') || ' $word' WHERE call_no = $call"
status=0
for h in 1 0; do
  t=$(now_ms)
  if search "$h" "$word" | grep -q "call_no=$call\b"; then
    echo "host $h: call $call found by its new word at the next search ($(( $(now_ms) - t )) ms)"
  else echo "host $h: call $call NOT found after the change" >&2; status=1; fi
done
sql "UPDATE logged_calls SET problem = REPLACE(problem, ' $word', '') WHERE call_no = $call"
for h in 0 1; do
  if search "$h" "$word" | grep -q "call_no=$call\b"; then
    echo "host $h: call $call still found after the change was undone" >&2; status=1
  else echo "host $h: the undone change is seen at the next search"; fi
done
exit "$status"
