#!/usr/bin/env bash
# Wire round trips of one request of each page on PostgreSQL, counted from
# the server's own statement log (so statements a driver adds of its own,
# such as psqlODBC's savepoints, are counted too), after a first request of
# the same page. docs/benchmarks.md.
#
#     HD_BENCH_PG_ADMIN  psql options of the server (default -h 127.0.0.1 -p 54329 -U hd;
#                        a superuser: the script turns log_statement on for its database)
#     HD_BENCH_PG_LOG    the server's log file (pg-test-server.sh: DIR/server.log); required
#     HD_BENCH_PAGES     regular expression on the names of GET pages that need no key but
#                        {tech_call} and {cust_call} (default about|edit-call-tech|edit-call-cust|new-call-tech)
#     HD_BENCH_LIST=1    also lists each request's statements
#     HD_BENCH_CONNECT   items added to the connection string (e.g. "Protocol=7.4-2")
#     HD_BENCH_BUILD     tree with hdhost, hdadmin and page_sql_bench (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
hd_name=round_trips
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh

build=$(cd "${HD_BENCH_BUILD:-build-bench}" && pwd)
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
log=${HD_BENCH_PG_LOG:?"set HD_BENCH_PG_LOG to the server's log file"}
filter=${HD_BENCH_PAGES:-about|edit-call-tech|edit-call-cust|new-call-tech}
read -r -a pg_args <<<"$pg_admin"
db=hd_round_trips
hd_setup_work hd-roundtrips "$build"
pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
connect="DRIVER={PostgreSQL Unicode};Server=$(pg_opt -h);Port=$(pg_opt -p);Database=$db;UID=$(pg_opt -U)"
[ -n "${HD_BENCH_CONNECT:-}" ] && connect="$connect;$HD_BENCH_CONNECT"

dropdb "${pg_args[@]}" --if-exists "$db" >/dev/null
createdb "${pg_args[@]}" "$db"
password=$(hd_new_password)
"$build/config/hdadmin" install "$work/install" --demo --connect "$connect" --registry "$work/registry.ini" >/dev/null
hd_set_password "$build/config/hdadmin" "$work/registry.ini" TECH "$password"
hd_set_password "$build/config/hdadmin" "$work/registry.ini" CUSTOMER "$password"
psql "${pg_args[@]}" -d "$db" -qc "ALTER DATABASE $db SET log_statement = 'all'"
HD_BENCH_DB="$connect" "$build/bench/page_sql_bench" --list | grep -E "^($filter)" >"$work/pages" || true

export HD_REGISTRY_INI="$work/registry.ini"
mkfifo "$work/out"
"$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 1 --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"
base="http://127.0.0.1:$port"
hd_logon "$base" "$work/tech.jar" "$password" TECH
tech_cookie=$cookie
hd_logon "$base" "$work/cust.jar" "$password" CUSTOMER
cust_cookie=$cookie

log_start=$(stat -c %s "$log")
# The log's statements between two marks a psql session of its own writes.
mark() { psql "${pg_args[@]}" -d "$db" -qAtc "SELECT 'hd-round-trips-$1'" >/dev/null; }
between() {
  tail -c +"$((log_start + 1))" "$log" | awk -v a="hd-round-trips-$1'" -v b="hd-round-trips-$2'" '
    index($0, a) { on = 1; next }
    index($0, b) { on = 0 }
    on && /LOG: +(statement|execute [^:]*):/ { sub(/.*LOG: +(statement|execute [^:]*): /, ""); print }'
}
sql() { psql "${pg_args[@]}" -d "$db" -qAtc "$1"; }
tech_call=$(sql "SELECT MAX(call_no) FROM logged_calls")
cust_call=$(sql "SELECT MAX(l.call_no) FROM logged_calls l JOIN users u ON u.cust_no = l.cust_no WHERE u.user_name = 'CUSTOMER'")
n=0
printf '%-18s %s\n' page "round trips (after a first request)"
while IFS=$'\t' read -r name who method address _body _expect; do
  [ "$method" = GET ] || continue
  case "$who" in technician) hdr="Cookie: $tech_cookie" ;; customer) hdr="Cookie: $cust_cookie" ;; *) hdr="X-None: 1" ;; esac
  url="$base/${address//\{tech_call\}/$tech_call}"
  url="${url//\{cust_call\}/$cust_call}"
  curl -sS -o /dev/null -H "$hdr" "$url"
  mark $((n + 1)); curl -sS -o /dev/null -H "$hdr" "$url"; mark $((n + 2))
  between $((n + 1)) $((n + 2)) >"$work/$name.sql"
  printf '%-18s %s\n' "$name" "$(wc -l <"$work/$name.sql")"
  [ "${HD_BENCH_LIST:-0}" = 1 ] && cut -c1-140 "$work/$name.sql" | sed 's/^/    /'
  n=$((n + 2))
done <"$work/pages"
# A logon writes (the login date in a transaction, the session row).
mark $((n + 1)); hd_logon "$base" "$work/again.jar" "$password" TECH; mark $((n + 2))
between $((n + 1)) $((n + 2)) >"$work/logon.sql"
printf '%-18s %s\n' "logon (POST)" "$(wc -l <"$work/logon.sql")"
[ "${HD_BENCH_LIST:-0}" = 1 ] && cut -c1-140 "$work/logon.sql" | sed 's/^/    /'
kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; host_pid=""
dropdb "${pg_args[@]}" --if-exists "$db" >/dev/null
