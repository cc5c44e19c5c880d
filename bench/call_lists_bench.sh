#!/usr/bin/env bash
# The call lists on a large install: through hdhost (one worker pinned to one
# core, wrk with one connection) the first pages of both lists, a 31-day date
# range, a customer filter and every other search-panel criterion (alone,
# with its most and its least common value, and in company) for TECH, and
# both lists for CUSTOMER; then
# call_lists_bench for the DataStore's share of every case, page 500 and the
# last page included (a page past the first needs the sealed context of the
# page before it, which wrk cannot make).
#
#   bench/call_lists_bench.sh REGISTRY.INI...
#     each REGISTRY.INI names an install ("Install Dir") made with
#     `hdadmin install DIR --demo` and filled with `hdadmin generate`
#     HD_LOAD_SECONDS   seconds a wrk run (default 10)
#     HD_BENCH_BUILD    optimised build folder (default build-bench, with
#                       -DHD_BENCH=ON for call_lists_bench)
#     HD_BENCH_CORE     core for hdhost (default 2); wrk runs on the next one
#     HD_BENCH_RUNS     call_lists_bench repetitions a case (default 200)
#     HD_BENCH_TRACE=1  also prints the statements of one request of each
#                       address, from an ODBC driver-manager trace
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=call_lists_bench
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-10}
build=$(cd "${HD_BENCH_BUILD:-build-bench}" && pwd)
core=${HD_BENCH_CORE:-2}
wrk_core=$(( (core + 1) % $(nproc) ))
[ $# -ge 1 ] || { echo "usage: bench/call_lists_bench.sh REGISTRY.INI..." >&2; exit 2; }
for tool in wrk taskset curl sqlite3; do
  command -v "$tool" >/dev/null || { echo "$hd_name: $tool is missing" >&2; exit 1; }
done

hd_setup_work hd-listbench "$build"

# Logs <user> on as a browser does; prints the Cookie header's value.
logon() {
  local user=$1 jar="$work/jar-$1" token session
  token=$(curl -fsS -c "$jar" "$base/qvLogon.asp" |
          sed -n 's/.*name="\{0,1\}hd_csrf"\{0,1\}[^>]*value="\([^"]*\)".*/\1/p' | head -n 1)
  curl -fsS -o /dev/null -b "$jar" -c "$jar" --data-urlencode "hd_csrf=$token" \
    --data-urlencode "sle_username=$user" --data-urlencode "sle_password=$password" "$base/qvValidateLogon.asp"
  session=$(awk '$6 == "hd_session" { print $7 }' "$jar" | tail -n 1)
  [ -n "$session" ] || { echo "$hd_name: $user could not log on" >&2; exit 1; }
  printf 'hd_session=%s; timezoneoffset=0' "$session"
}

start_host() {
  rm -f "$work/out"; mkfifo "$work/out"
  taskset -c "$core" "$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 1 \
    --env "$install/helpdesk.env" >"$work/out" 2>"$work/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$work/host.log"
  base="http://127.0.0.1:$port"
}

stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

password=$(hd_new_password)
printf '%-10s %-30s %9s %8s %8s %6s\n' database case "pages/s" "p50 ms" "p99 ms" errors
for registry in "$@"; do
  registry=$(cd "$(dirname "$registry")" && pwd)/$(basename "$registry")
  export HD_REGISTRY_INI="$registry"
  install=$(sed -n 's/^Install Dir *= *//p' "$registry" | head -n 1)
  for user in TECH CUSTOMER; do
    printf '%s\n' "$password" | "$build/config/hdadmin" password "$user" --registry "$registry" >/dev/null
  done
  if grep -qi postgres "$install/tressa.ini"; then db=postgresql; else db=sqlite; fi
  start_host
  tech=$(logon TECH)
  cust=$(logon CUSTOMER)
  # The newest call's customer and the month before the newest call.
  if [ "$db" = sqlite ]; then
    q() { sqlite3 "$install/helpdesk.db" "$1"; }
  else
    cs=$(sed -n "s/.*ConnectString='\([^']*\)'.*/\1/p" "$install/tressa.ini" | head -n 1)
    pg_port=$(sed -n 's/.*Port=\([0-9]*\).*/\1/p' <<<"$cs"); pg_db=$(sed -n 's/.*Database=\([a-z0-9_]*\).*/\1/p' <<<"$cs")
    q() { psql -h 127.0.0.1 -p "$pg_port" -U hd -d "$pg_db" -qtAc "$1"; }
  fi
  customer=$(q "SELECT cust_no FROM logged_calls WHERE call_no = (SELECT MAX(call_no) FROM logged_calls)")
  newest=$(q "SELECT MAX(date_logged) FROM logged_calls" | cut -c1-10)
  from=$(date -d "$newest - 30 days" +%F); to=$newest
  # A column's most and least common value among the calls ("most|least").
  common() {
    local most least
    most=$(q "SELECT $1 FROM logged_calls WHERE $1 IS NOT NULL GROUP BY $1 ORDER BY COUNT(*) DESC, $1 LIMIT 1")
    least=$(q "SELECT $1 FROM logged_calls WHERE $1 IS NOT NULL GROUP BY $1 ORDER BY COUNT(*), $1 LIMIT 1")
    echo "$most|$least"
  }
  # The same for a customer's column, weighed by the customers' calls.
  common_of_customer() {
    local most least
    most=$(q "SELECT c.$1 FROM customer_call_counts k JOIN customers c ON c.cust_no = k.cust_no WHERE c.$1 IS NOT NULL
              GROUP BY c.$1 ORDER BY SUM(k.all_calls) DESC, c.$1 LIMIT 1")
    least=$(q "SELECT c.$1 FROM customer_call_counts k JOIN customers c ON c.cust_no = k.cust_no WHERE c.$1 IS NOT NULL
               GROUP BY c.$1 HAVING SUM(k.all_calls) > 0 ORDER BY SUM(k.all_calls), c.$1 LIMIT 1")
    echo "$most|$least"
  }
  cases=(
    "tech all, first page|$tech|qvViewAllCalls.asp"
    "tech open, first page|$tech|qvViewOpenCalls.asp"
    "tech all, 31 days|$tech|qvViewAllCalls.asp?range=2&datefrom=$from&dateto=$to"
    "tech all, customer|$tech|qvViewAllCalls.asp?range=1&customer=$customer"
    "tech open, customer|$tech|qvViewOpenCalls.asp?range=1&customer=$customer"
    "cust all, first page|$cust|qvViewAllCalls.asp"
    "cust open, first page|$cust|qvViewOpenCalls.asp"
  )
  # Every other criterion of the panel, its most and least common value, on both lists.
  for crit in "loggedby logged_by" "product product_no" "assignedto assigned_to" "callstatus status_no" \
              "customer_group group_no customers" "account_manager account_manager customers"; do
    read -r key column of <<<"$crit"
    if [ "${of:-}" = customers ]; then values=$(common_of_customer "$column"); else values=$(common "$column"); fi
    IFS='|' read -r most least <<<"$values"
    for list in "all|qvViewAllCalls.asp" "open|qvViewOpenCalls.asp"; do
      IFS='|' read -r lname page <<<"$list"
      cases+=("tech $lname, $key most|$tech|$page?range=1&$key=$most"
              "tech $lname, $key least|$tech|$page?range=1&$key=$least")
    done
  done
  IFS='|' read -r status_most _ <<<"$(common status_no)"
  IFS='|' read -r tech_most _ <<<"$(common assigned_to)"
  cases+=(
    "tech all, cust+status|$tech|qvViewAllCalls.asp?range=1&customer=$customer&callstatus=$status_most"
    "tech open, cust+status|$tech|qvViewOpenCalls.asp?range=1&customer=$customer&callstatus=2"
    "tech all, 31d+assignee|$tech|qvViewAllCalls.asp?range=2&datefrom=$from&dateto=$to&assignedto=$tech_most"
    "tech all, assignee+status|$tech|qvViewAllCalls.asp?range=1&assignedto=$tech_most&callstatus=$status_most"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r name cookie address <<<"$c"
    page=$(curl -fsS -H "Cookie: $cookie" "$base/$address")
    case "$page" in
      *dwClient_dw*) ;;
      *) echo "$hd_name: $address did not show a list" >&2; printf '%s\n' "$page" | head -20 >&2; exit 1 ;;
    esac
    read -r rps p50 p99 bad <<<"$(taskset -c "$wrk_core" wrk -t1 -c1 -d"${seconds}s" --latency \
      -H "Cookie: $cookie" "$base/$address" | hd_wrk_summary)"
    printf '%-10s %-30s %9s %8s %8s %6s\n' "$db" "$name" "$rps" "$p50" "$p99" "$bad"
  done
  stop_host
  if [ "${HD_BENCH_TRACE:-0}" = 1 ]; then
    { cat "$work/odbc/odbcinst.ini"; printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$work/trace.log"; } >"$work/trace.ini"
    mkdir -p "$work/tr"; cp "$work/trace.ini" "$work/tr/odbcinst.ini"
    ODBCSYSINI="$work/tr" start_host
    tech=$(logon TECH); cust=$(logon CUSTOMER)
    for c in "${cases[@]}"; do
      IFS='|' read -r name cookie address <<<"$c"
      : >"$work/trace.log"
      curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/$address"
      echo "statements of one request: $db $name"
      awk '/\[SQL(Prepare|ExecDirect)W?\.c\]/ { e = 1; next }
           e && /SQL = \[/ { sub(/^[ \t]+SQL = \[/, ""); sub(/\]\[length = [0-9]+\]$/, ""); print substr($0, 1, 160); e = 0 }' \
          "$work/trace.log" | nl -ba
    done
    stop_host
  fi
  if [ -x "$build/bench/call_lists_bench" ]; then
    if [ "$db" = sqlite ]; then var=HD_BENCH_SQLITE; cs="DRIVER={SQLite3};Database=$install/helpdesk.db"; else var=HD_BENCH_PG; fi
    env "$var=$cs" taskset -c "$core" "$build/bench/call_lists_bench"
  fi
done
