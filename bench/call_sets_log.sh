#!/usr/bin/env bash
# The sets of calls beside a transaction left open (docs/benchmarks-history.md,
# "Sets of calls beside a transaction left open"): on a generated install
# of each database, call_sets_log_bench holds the sets as a host does,
# keeps a transaction open (PostgreSQL: with a transaction id) for the
# run while another connection changes a tenth of the calls over its
# first half, and searches the knowledge base meanwhile; it prints the
# searches' p50, p99 and max while the calls change and after, the builds
# begun after the first and the log's rows read, and fails when the calls
# changed are not found as the statements find them. The target: at a
# million calls, 10 minutes open while 100,000 calls change, every
# search's p99 within 100 ms after the first and no build.
#
#   bench/call_sets_log.sh
#     HD_BENCH_CALLS     calls of the generated install (default 1000000)
#     HD_LOG_CHANGES     calls changed (default a tenth of HD_BENCH_CALLS)
#     HD_LOG_SECONDS     seconds the transaction stays open (default 600)
#     HD_LOG_PAUSE_MS    between two searches (default 100)
#     HD_BENCH_DBS       databases, of "sqlite" and "postgresql" (default both)
#     HD_BENCH_KEEP      folder where the generated installs are kept and found
#                        again (shared with bench/mixed_load.sh: the same
#                        HD_BENCH_CALLS and HD_BENCH_PG_DB find its installs)
#     HD_BENCH_BUILD     optimised build folder (default build-rel)
#     HD_BENCH_PG_ADMIN  psql/createdb options of the PostgreSQL server
#                        (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB     prefix of the databases made there (default hd_mixed)
#     HD_BENCH_SKIP_BUILD=1  uses the build folder as it is
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=call_sets_log
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
calls=${HD_BENCH_CALLS:-1000000}
case "$calls" in *[!0-9]*|'') echo "$hd_name: HD_BENCH_CALLS must be a number" >&2; exit 1 ;; esac
changes=${HD_LOG_CHANGES:-$((calls / 10))}
seconds=${HD_LOG_SECONDS:-600}
pause=${HD_LOG_PAUSE_MS:-100}
dbs=${HD_BENCH_DBS:-sqlite postgresql}
keep=${HD_BENCH_KEEP:-}
build=${HD_BENCH_BUILD:-build-rel}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_mixed}
read -r -a pg_args <<<"$pg_admin"
case "$pg_db" in *[!a-z0-9_]*|'') echo "$hd_name: HD_BENCH_PG_DB must be [a-z0-9_]+" >&2; exit 1 ;; esac
case " $dbs " in *" postgresql "*)
  for tool in createdb dropdb; do
    command -v "$tool" >/dev/null || { echo "$hd_name: $tool is missing" >&2; exit 1; }
  done ;;
esac

if [ "${HD_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_SANITIZE=OFF -DHD_TESTS=OFF -DHD_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target hdadmin call_sets_log_bench
fi
for prog in config/hdadmin bench/call_sets_log_bench; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built" >&2; exit 1; }
done

hd_setup_work hd-setslog "$build"
build=$(cd "$build" && pwd)
if [ -n "$keep" ]; then mkdir -p "$keep"; keep=$(cd "$keep" && pwd); fi
# shellcheck source=bench/lib_install.sh
. bench/lib_install.sh

failed=0
for db in $dbs; do
  prepare_install 1m "$db"
  echo
  echo "== $db, $calls calls, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$build/bench/call_sets_log_bench" --connect "$db_connect" --changes "$changes" --seconds "$seconds" \
    --pause-ms "$pause" || failed=1
done
exit "$failed"
