#!/usr/bin/env bash
# Sessions logged off on a host while its database was away, at the list's
# bound, on SQLite and on a PostgreSQL server of the script's own. For each
# database, on a fresh demo install holding HD_LOGGED_OFF_N (65,536) live
# connection rows of TECH (checked in now, as if just in use) that the
# host's list owes the database (first, 1,000 log-offs recorded into a new
# list as an outage's requests record them: one synced append each):
#   1. in process (logged_off_bench drain): the list loaded from its file as
#      the host loads it and the ends written through the components by the
#      host's background writer, while 4 threads ask has() as requests do:
#      the load, the drain, has()'s p50/p99/max;
#   2. through hdhost: the rows put back and the file written again, the
#      host started on it: how long until it prints PORT (it listens), how
#      long until every row is gone, while 4 clients GET / with the
#      sessions' cookies (each checked with has()): their p50/p99/max.
# Targets: the host listens within 1 s; has() p99 under 1 ms while the ends
# are written; all written within 60 s.
#
#   bench/logged_off.sh   HD_LOGGED_OFF_N (65536), HD_LOGGED_OFF_DBS ("sqlite postgresql"),
#                         HD_LOGGED_OFF_CLIENTS (4: the probe's clients, each a request a millisecond),
#                         HD_LOGGED_OFF_WRITERS (4: the in-process step's writers; the host's are 4),
#                         HD_BENCH_BUILD (Release with HD_BENCH=ON, default build-bench),
#                         HD_LOAD_BUILD (the hdhost to run, default HD_BENCH_BUILD),
#                         HD_LOGGED_OFF_EARLIER=1 (the file in the form and under the name of
#                         earlier versions, the check-in's index dropped, and no in-process step:
#                         a baseline with an earlier hdhost in HD_LOAD_BUILD), HD_BENCH_SKIP_BUILD=1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=logged_off
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
n=${HD_LOGGED_OFF_N:-65536}
dbs=${HD_LOGGED_OFF_DBS:-sqlite postgresql}
earlier=${HD_LOGGED_OFF_EARLIER:-}
clients=${HD_LOGGED_OFF_CLIENTS:-4}
build=$(realpath -m "${HD_BENCH_BUILD:-build-bench}")
load_build=$(realpath -m "${HD_LOAD_BUILD:-$build}")
if [ "${HD_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_SANITIZE=OFF -DHD_TESTS=OFF -DHD_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target hdhost hdadmin hdguard hdframe hdinfo hdcalls hdrecords \
    logged_off_bench
fi
helper="$build/bench/logged_off_bench"
[ -x "$helper" ] || { echo "$hd_name: $helper was not built" >&2; exit 1; }
[ -x "$load_build/host/hdhost" ] || { echo "$hd_name: $load_build/host/hdhost was not built" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "$hd_name: sqlite3 is missing" >&2; exit 1; }
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

hd_setup_work hd-logged-off "$build"
chmod 755 "$work"  # the server runs as postgres when the script runs as root
pg_started=""
cleanup() {
  [ -n "$pg_started" ] && bash scripts/pg-test-server.sh stop "$work/pg" >/dev/null 2>&1
  hd_cleanup
}
trap cleanup EXIT
now_ms() { date +%s%3N; }
free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
    console.log(s.address().port); s.close(); })'
}
machine=$(hostname)
password=$(hd_new_password)

failed=0
if [ -z "$earlier" ]; then
  echo "== the list's file, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$helper" record "$work/recorded" 1000 || failed=1
fi

for db in $dbs; do
  dir="$work/$db"
  mkdir -p "$dir"
  export HD_REGISTRY_INI="$dir/registry.ini"
  if [ "$db" = sqlite ]; then
    hd_install_demo "$build"/config/hdadmin "$dir/install" "$HD_REGISTRY_INI" "$password"
    query() { sqlite3 "$dir/install/helpdesk.db" "$1"; }
    rows_sql="WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < $n)
      INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, LOGIN_DATE,
        LAST_CHECKIN, WEB_CONNECTION, SESSION_TOKEN)
      SELECT 100000 + i, 'TECH', 1, ' ', datetime('now', 'localtime'), datetime('now', 'localtime'), 1,
        printf('tok%06d', i) FROM k"
  else
    pg_port=$(free_port)
    bash scripts/pg-test-server.sh start "$work/pg" "$pg_port" >/dev/null
    pg_started=1
    hd_install_demo "$build"/config/hdadmin "$dir/install" "$HD_REGISTRY_INI" "$password" \
      --connect "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$pg_port;Database=hd_test;UID=hd"
    query() { "$bin/psql" -h 127.0.0.1 -p "$pg_port" -U hd -d hd_test -qtAc "$1"; }
    rows_sql="INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, LOGIN_DATE,
        LAST_CHECKIN, WEB_CONNECTION, SESSION_TOKEN)
      SELECT 100000 + i, 'TECH', 1, ' ', LOCALTIMESTAMP(0), LOCALTIMESTAMP(0), 1, 'tok' || lpad(i::text, 6, '0')
      FROM generate_series(1, $n) AS k(i)"
  fi
  # Earlier versions' schema had no index for the check-in.
  [ -n "$earlier" ] && query "DROP INDEX IX_SYS_CONNECTIONS_CHECKIN"
  export HD_SECRET_FILE="$dir/install/helpdesk.key"
  port=$(free_port)
  if [ -n "$earlier" ]; then
    file="$dir/install/hdhost-logged-off-127.0.0.1-$port"
  else
    file="$dir/install/hdhost-logged-off-$machine-127.0.0.1-$port"
  fi
  echo
  echo "== $db, $n owed log-offs, load average $(cut -d' ' -f1-3 /proc/loadavg)"

  if [ -z "$earlier" ]; then
    query "$rows_sql"
    "$helper" prepare "$file" "$n" "$dir/cookies" >/dev/null
    # shellcheck disable=SC2086
    ${HD_LOGGED_OFF_WRAP:-} "$helper" drain "$file" 4 "${HD_LOGGED_OFF_WRITERS:-4}" || failed=1
    echo "rows left: $(query "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID > 100000")"
  fi

  query "$rows_sql"
  rm -f "$dir/install"/hdhost-logged-off-*
  "$helper" prepare "$file" "$n" "$dir/cookies" ${earlier:+earlier} >/dev/null
  rm -f "$work/out" "$work/stop"
  mkfifo "$work/out"
  started=$(now_ms)
  "$load_build"/host/hdhost --address 127.0.0.1 --port "$port" --env "$dir/install/helpdesk.env" \
    >"$work/out" 2>"$dir/host.log" &
  host_pid=$!
  # An earlier host writes every end before it listens: its wait is long.
  exec 3<"$work/out"
  line=""
  read -r -t 3600 line <&3 || true
  listening=$(now_ms)
  [ "$line" = "PORT $port" ] || { echo "$hd_name: hdhost did not start" >&2; cat "$dir/host.log" >&2; exit 1; }
  cat <&3 >/dev/null &
  exec 3<&-
  "$helper" probe "$port" "$dir/cookies" "$work/stop" "$clients" >"$dir/probe.txt" &
  probe_pid=$!
  left=$n
  progress=""
  while [ "$left" -gt 0 ] && [ $(($(now_ms) - started)) -lt 600000 ]; do
    sleep 0.5
    left=$(query "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID > 100000")
    # Rows left every 10 s: a stall shows apart from a slow pace.
    [ $(( ($(now_ms) - started) / 10000 )) -gt "${#progress}" ] && progress="$progress." && \
      echo "  after $(( ($(now_ms) - started) / 1000 )) s: $left rows left (load $(cut -d' ' -f1 /proc/loadavg))"
  done
  drained=$(now_ms)
  touch "$work/stop"
  wait "$probe_pid" || failed=1
  # The same requests with nothing owed any more, for comparison.
  rm -f "$work/stop"
  "$helper" probe "$port" "$dir/cookies" "$work/stop" "$clients" >"$dir/probe-after.txt" &
  probe_pid=$!
  sleep 5
  touch "$work/stop"
  wait "$probe_pid" || failed=1
  kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""
  echo "hdhost: PORT after $((listening - started)) ms; every row gone after $((drained - started)) ms" \
       "($left left); the file now $(wc -c <"$(ls "$dir/install"/hdhost-logged-off-* | grep -v '\.bad$' | tail -n 1)") bytes"
  sed 's/^/while they are written: /' "$dir/probe.txt"
  sed 's/^/then, for 5 s:          /' "$dir/probe-after.txt"
  { grep -v ' GET / ' "$dir/host.log" || true; } | sed 's/^/  log: /' | head -n 5
  [ "$left" -eq 0 ] || failed=1
done
exit "$failed"
