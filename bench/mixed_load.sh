#!/usr/bin/env bash
# The mixed load (docs/benchmarks.md): N browsers, each logged on as its own
# user (technicians and customer users), for a set time over the page mix a
# help desk sees (bench/mixed_load_mix.cpp), against one hdhost with its
# default workers, on the demo data and on a million generated calls, on
# SQLite and PostgreSQL. Per run it prints each page kind's p50 and p99,
# the browsers' p99 (the worst one named), the page kinds of the slowest
# requests and the host's memory; every answer is checked to be the real
# page, and a run with a wrong answer fails.
#
#   bench/mixed_load.sh
#     HD_LOAD_SECONDS    seconds of load a run (default 60)
#     HD_LOAD_BROWSERS   browser counts, one run each (default "32")
#     HD_LOAD_TECHS      technicians among the browsers, percent (default 50)
#     HD_LOAD_MIX        weights changed, "kind=weight,..." (e.g. "kb-common=0")
#     HD_LOAD_WORKERS    the host's page workers (default: the host's own)
#     HD_LOAD_FAILURES   folder where wrong answers are written (mixed_load --failures)
#     HD_LOAD_WARM       seconds of a warm-up by four browsers on the same host
#                        before each run, its figures not kept (default 0): the
#                        sets of calls are built in the background meanwhile
#     HD_LOAD_HOLD=1     PostgreSQL: a transaction that changed a call's text and
#                        logged a call of the customer with the most calls stays
#                        open through each run (psql), rolled back after it
#     HD_BENCH_DATA      data sets, of "demo" and "1m" (default "demo 1m")
#     HD_BENCH_CALLS     calls of the generated set (default 1000000)
#     HD_BENCH_DBS       databases, of "sqlite" and "postgresql" (default both)
#     HD_BENCH_KEEP      folder where the generated installs are kept and found
#                        again next time (a million calls take many minutes)
#     HD_BENCH_BUILD     optimised build folder (default build-rel)
#     HD_BENCH_PG_ADMIN  psql/createdb options of the PostgreSQL server
#                        (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB     prefix of the databases made there (default hd_mixed)
#     HD_BENCH_SKIP_BUILD=1  uses the build folder as it is
#
# Users: the demo data gets users of its own (hdadmin generate --calls 0:
# 80 customers, 40 technicians, no calls); every generated user and the demo
# users share one random password, read by hdadmin from standard input and
# kept (mode 0600) beside a kept install, for its next run. Each browser
# connects from its own loopback address, as separate machines would, so
# neither the host's connections per address nor its logon limits per
# address are met; logons go at most four at a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=mixed_load
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-60}
browsers_list=${HD_LOAD_BROWSERS:-32}
techs=${HD_LOAD_TECHS:-50}
mix=${HD_LOAD_MIX:-}
datasets=${HD_BENCH_DATA:-demo 1m}
calls=${HD_BENCH_CALLS:-1000000}
dbs=${HD_BENCH_DBS:-sqlite postgresql}
keep=${HD_BENCH_KEEP:-}
build=${HD_BENCH_BUILD:-build-rel}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_mixed}
read -r -a pg_args <<<"$pg_admin"

case " $dbs " in *" postgresql "*)
  for tool in psql createdb dropdb; do
    command -v "$tool" >/dev/null || { echo "$hd_name: $tool is missing" >&2; exit 1; }
  done ;;
esac
case "$pg_db" in *[!a-z0-9_]*|'') echo "$hd_name: HD_BENCH_PG_DB must be [a-z0-9_]+" >&2; exit 1 ;; esac
case "$calls" in *[!0-9]*|'') echo "$hd_name: HD_BENCH_CALLS must be a number" >&2; exit 1 ;; esac

if [ "${HD_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_SANITIZE=OFF -DHD_TESTS=OFF -DHD_BENCH=ON >/dev/null
  targets=$(cmake --build "$build" --target help |
            sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\|mixed_load\)$/\1/p')
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets
fi
for prog in host/hdhost config/hdadmin bench/mixed_load; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built" >&2; exit 1; }
done

hd_setup_work hd-mixed "$build"
build=$(cd "$build" && pwd)
if [ -n "$keep" ]; then mkdir -p "$keep"; keep=$(cd "$keep" && pwd); fi
# shellcheck source=bench/lib_install.sh
. bench/lib_install.sh

# The transaction HD_LOAD_HOLD keeps open: a closed call of the busiest
# customer gets a common word appended to its problem, and a call of that
# customer is logged under a number the hosts never give; rolled back when
# its session is ended (hold_end).
hold_begin() {
  local until=$((seconds + 600))
  PGAPPNAME=hd_mixed_hold psql "${pg_args[@]}" -d "${pg_db}_$data" -qAt -v ON_ERROR_STOP=1 >/dev/null 2>"$work/hold.log" <<SQL &
BEGIN;
UPDATE logged_calls SET problem = problem || ' printer held' WHERE call_no = (SELECT MIN(call_no) FROM logged_calls
  WHERE call_closed = 1 AND cust_no = (SELECT cust_no FROM customer_call_counts ORDER BY all_calls DESC LIMIT 1));
INSERT INTO logged_calls (call_no, cust_no, problem, call_closed, status_no)
  SELECT 2000000000, cust_no, 'printer held open', 0, 1 FROM customer_call_counts ORDER BY all_calls DESC LIMIT 1;
SELECT pg_sleep($until);
ROLLBACK;
SQL
  hold_pid=$!
  local _
  for _ in $(seq 1 100); do
    [ "$(psql "${pg_args[@]}" -d "${pg_db}_$data" -qAtc "SELECT COUNT(*) FROM pg_stat_activity WHERE
      application_name = 'hd_mixed_hold' AND query LIKE '%pg_sleep%'")" = 1 ] && { echo "(a transaction held open)"; return; }
    kill -0 "$hold_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "$hd_name: the held transaction did not start:" >&2; cat "$work/hold.log" >&2; return 1
}
hold_end() {
  psql "${pg_args[@]}" -d "${pg_db}_$data" -qAtc "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE
    application_name = 'hd_mixed_hold'" >/dev/null
  wait "$hold_pid" 2>/dev/null || true
}

# One run: a host of its own, the browsers, the figures.
run_load() {
  local browsers=$1 port mix_args=()
  export HD_REGISTRY_INI="$dir/registry.ini"
  rm -f "$work/out"; mkfifo "$work/out"
  "$build/host/hdhost" --address 127.0.0.1 --port 0 ${HD_LOAD_WORKERS:+--workers "$HD_LOAD_WORKERS"} \
    --env "$dir/install/helpdesk.env" >"$work/out" 2>"$work/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$work/host.log"
  [ -n "$mix" ] && mix_args=(--mix "$mix")
  [ "$db" = sqlite ] && mix_args+=(--wal "$dir/install/helpdesk.db-wal")
  if [ -n "${HD_LOAD_FAILURES:-}" ]; then mkdir -p "$HD_LOAD_FAILURES"; mix_args+=(--failures "$HD_LOAD_FAILURES"); fi
  local status=0 held=0
  if [ "${HD_LOAD_HOLD:-0}" = 1 ] && [ "$db" = postgresql ]; then hold_begin || return 1; held=1; fi
  if [ "${HD_LOAD_WARM:-0}" -gt 0 ]; then
    echo "(warming up for ${HD_LOAD_WARM} s)"
    "$build/bench/mixed_load" --port "$port" --connect "$db_connect" --browsers 4 --technicians "$techs" \
      --seconds "$HD_LOAD_WARM" --host-pid "$host_pid" <"$dir/password" >/dev/null || true
  fi
  "$build/bench/mixed_load" --port "$port" --connect "$db_connect" --browsers "$browsers" \
    --technicians "$techs" --seconds "$seconds" --host-pid "$host_pid" ${mix_args[@]+"${mix_args[@]}"} \
    <"$dir/password" || status=$?
  [ "$held" = 1 ] && hold_end
  grep -E "sets of calls|kept counts" "$work/host.log" | head -5 || true
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
  if [ "$status" -ne 0 ]; then
    echo "$hd_name: the run failed (status $status); the host's log:" >&2
    tail -n 20 "$work/host.log" >&2
    return 1
  fi
}

failed=0
for data in $datasets; do
  for db in $dbs; do
    prepare_install "$data" "$db"
    for browsers in $browsers_list; do
      echo
      echo "== $data, $db, $browsers browsers, ${seconds} s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
      run_load "$browsers" || failed=1
    done
  done
done
exit "$failed"
