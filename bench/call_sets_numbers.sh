#!/usr/bin/env bash
# The sets of calls over call numbers far from 1, and a host's memory once
# they are built (docs/benchmarks-history.md,
# "Sets of calls: any call number").
# For each database: the generated install of bench/mixed_load.sh (made
# there the first time, kept in HD_BENCH_KEEP), and a copy of it whose call
# numbers are spread up to 2^31 - 1 (PostgreSQL's INTEGER) or 2^40
# (SQLite); kb_search_bench's cases on each (first page, page 500, last
# page; every case compared once with a full read of every call) with the
# index's size; then a host over the install numbered from 1: its RSS
# before its first search and once the build's log line is there, and the
# line itself.
#
#   HD_BENCH_KEEP=DIR bench/call_sets_numbers.sh
#     HD_BENCH_KEEP            folder of the kept installs (required)
#     HD_BENCH_BUILD           optimised build with -DHD_BENCH=ON (default build-bench)
#     HD_BENCH_DBS             of "sqlite" and "postgresql" (default both)
#     HD_BENCH_CALLS           calls of the generated set (default 1000000)
#     HD_BENCH_PG_ADMIN        psql/createdb options (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB           prefix of mixed_load.sh's databases (default hd_mixed)
#     HD_BENCH_KB_REPETITIONS  repetitions a case (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=call_sets_numbers
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
keep=${HD_BENCH_KEEP:?HD_BENCH_KEEP must name a folder for the installs}
build=${HD_BENCH_BUILD:-build-bench}
dbs=${HD_BENCH_DBS:-sqlite postgresql}
calls=${HD_BENCH_CALLS:-1000000}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_mixed}
read -r -a pg_args <<<"$pg_admin"
for prog in host/hdhost config/hdadmin bench/kb_search_bench bench/mixed_load; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built (-DHD_BENCH=ON)" >&2; exit 1; }
done
mkdir -p "$keep"
keep=$(cd "$keep" && pwd)
build=$(cd "$build" && pwd)
hd_setup_work hd-numbers "$build"
pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
pg_connect() {
  echo "DRIVER={PostgreSQL Unicode};Server=$(pg_opt -h);Port=$(pg_opt -p);Database=$1;UID=$(pg_opt -U)"
}

# The tables that hold call numbers, renumbered n -> n * step + base in one
# transaction with the foreign keys' checks off; the log's repair after it.
renumber_sql() {
  local step=$1 base=$2 t
  for t in LOGGED_CALLS ADDITIONAL_CALLS CALL_ACTIVITY; do
    echo "UPDATE $t SET CALL_NO = CALL_NO * $step + $base WHERE CALL_NO > 0;"
  done
}

cases="$work/cases"
cat >"$cases" <<'EOF'
error update|1|1|0|1
error update|1|1|0|500
error update|1|1|0|-1
printer network email|1|1|0|1
printer network email|1|1|0|500
printer driver|2|1|0|1
user error network server|1|2|0|1
user error network server|1|2|0|-1
EOF

# kb_search_bench on one database: p50 / p99 per case, the index's MiB.
kb_cases() {
  local env=$1 connect=$2
  env "$env=$connect" HD_CALL_SETS=at_once HD_BENCH_KB_CASES="$cases" \
    HD_BENCH_KB_REPETITIONS="${HD_BENCH_KB_REPETITIONS:-30}" \
    "$build/bench/kb_search_bench" --benchmark_filter="${3:-.}" 2>&1 |
    awk '/_p50|_p99/ || /ERROR OCCURRED/ { print }'
}

for db in $dbs; do
  dir="$keep/1m-$calls-$db"
  if [ ! -f "$dir/ready" ]; then
    echo "($db: making the install with mixed_load.sh)"
    HD_BENCH_KEEP="$keep" HD_BENCH_DATA=1m HD_BENCH_DBS="$db" HD_BENCH_CALLS="$calls" HD_LOAD_SECONDS=1 \
      HD_LOAD_BROWSERS=1 HD_BENCH_BUILD="$build" HD_BENCH_SKIP_BUILD=1 HD_BENCH_PG_ADMIN="$pg_admin" \
      HD_BENCH_PG_DB="$pg_db" bash bench/mixed_load.sh >/dev/null
  fi
  if [ "$db" = sqlite ]; then
    file="$dir/install/helpdesk.db" far="$keep/far-$calls-sqlite.db"
    near_connect="DRIVER=SQLite3;Database=$file" far_connect="DRIVER=SQLite3;Database=$far"
    env_name=HD_BENCH_SQLITE filter=sqlite
    if [ ! -f "$far.ready" ]; then
      echo "(sqlite: numbering a copy's calls up to 2^40)"
      sqlite3 "$file" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
      rm -f "$far" "$far-wal" "$far-shm"
      cp "$file" "$far"
      top=$(sqlite3 "$far" "SELECT MAX(CALL_NO) FROM LOGGED_CALLS")
      { echo "PRAGMA foreign_keys = OFF; BEGIN;"; renumber_sql 1024 $(( (1 << 40) - 1024 * top )); echo "COMMIT;"; } |
        sqlite3 "$far"
      "$build/config/hdadmin" recount --connect "$far_connect" >/dev/null
      touch "$far.ready"
    fi
  else
    near="${pg_db}_1m" far="${pg_db}_far"
    near_connect=$(pg_connect "$near") far_connect=$(pg_connect "$far")
    env_name=HD_BENCH_PG filter=postgresql
    if [ ! -f "$keep/far-$calls-postgresql.ready" ]; then
      echo "(postgresql: numbering a copy's calls up to 2^31 - 1)"
      dropdb "${pg_args[@]}" --if-exists "$far"
      createdb "${pg_args[@]}" -T "$near" "$far"
      top=$(psql "${pg_args[@]}" -d "$far" -tAc "SELECT MAX(call_no) FROM logged_calls")
      { echo "SET session_replication_role = replica; BEGIN;"
        renumber_sql 2000 $(( 2147483647 - 2000 * top )); echo "COMMIT;"; } |
        psql "${pg_args[@]}" -d "$far" -q -v ON_ERROR_STOP=1
      "$build/config/hdadmin" recount --connect "$far_connect" >/dev/null
      touch "$keep/far-$calls-postgresql.ready"
    fi
  fi
  echo "== $db, numbered from 1"
  kb_cases "$env_name" "$near_connect" "$filter"
  echo "== $db, numbered far"
  kb_cases "$env_name" "$far_connect" "$filter"

  # A host over the install numbered from 1: RSS before and after its build.
  export HD_REGISTRY_INI="$dir/registry.ini"
  rm -f "$work/out"; mkfifo "$work/out"
  HD_CALL_SETS=background "$build/host/hdhost" --address 127.0.0.1 --port 0 --env "$dir/install/helpdesk.env" \
    >"$work/out" 2>"$work/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$work/host.log"
  base="http://127.0.0.1:$port"
  hd_logon "$base" "$work/jar" "$(cat "$dir/password")"
  curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/qvUserInfoPage.asp"
  rss() { awk -v k="$1" '$1 == k":" { printf "%.0f MiB", $2 / 1024 }' "/proc/$host_pid/status"; }
  echo "host before its first search: RSS $(rss VmRSS)"
  curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/qvKnowledgeBase.asp?searchstr=error+update&product=&searchoptions=1&keywordoptions=1"
  for _ in $(seq 1 1200); do grep -q "built in" "$work/host.log" && break; sleep 1; done
  for _ in 1 2 3; do
    curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/qvKnowledgeBase.asp?searchstr=error+update&product=&searchoptions=1&keywordoptions=1"
  done
  echo "host once built: RSS $(rss VmRSS), high-water $(rss VmHWM)"
  grep "sets of calls" "$work/host.log" || true
  kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""
done
