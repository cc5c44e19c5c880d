#!/usr/bin/env bash
# The sets of calls after a year of running (docs/benchmarks-history.md,
# "Sets of calls after a year of running"; today's figures in
# docs/benchmarks.md): on a generated install of each database,
# call_sets_strays_bench holds the sets as a host does and
#   1. times knowledge-base and panel pages on the fresh build, makes
#      HD_STRAYS calls out of the lists' order while it searches, with the
#      merges on (the host's settings), and times the pages again;
#   2. the same with the merges off (as before they were);
#   3. changes HD_BULK calls in one transaction while HD_BULK_SEARCHERS
#      connections search: the searches' waits, with the long apply in the
#      background (now) and on the search's path (--old 1, as before).
# The calls are put back after each step. The target: at a million calls,
# 20,000 strays, every page's p99 within 1.5 times the fresh build's.
#
#   bench/call_sets_strays.sh
#     HD_BENCH_CALLS      calls of the generated install (default 1000000)
#     HD_STRAYS           strays made (default 20000)
#     HD_STRAYS_RUNS      timings a page (default 30)
#     HD_STRAYS_PAUSE     seconds from one merge to the next (default 10: the
#                         host's minute, the run being minutes for a year)
#     HD_BULK             calls changed at once (default 50000; 0: step 3 left out)
#     HD_BULK_SEARCHERS   connections searching beside it (default 4)
#     HD_BULK_SECONDS     how long they search (default 20)
#     HD_BENCH_DBS        databases, of "sqlite" and "postgresql" (default both)
#     HD_BENCH_KEEP       folder where the generated installs are kept and found
#                         again (shared with bench/mixed_load.sh)
#     HD_BENCH_BUILD      optimised build folder (default build-rel)
#     HD_BENCH_PG_ADMIN   psql/createdb options of the PostgreSQL server
#                         (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB      prefix of the databases made there (default hd_mixed)
#     HD_BENCH_SKIP_BUILD=1  uses the build folder as it is
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=call_sets_strays
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
calls=${HD_BENCH_CALLS:-1000000}
case "$calls" in *[!0-9]*|'') echo "$hd_name: HD_BENCH_CALLS must be a number" >&2; exit 1 ;; esac
strays=${HD_STRAYS:-20000}
runs=${HD_STRAYS_RUNS:-30}
pause=${HD_STRAYS_PAUSE:-10}
bulk=${HD_BULK:-50000}
searchers=${HD_BULK_SEARCHERS:-4}
seconds=${HD_BULK_SECONDS:-20}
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
  cmake --build "$build" -j "$(nproc)" --target hdadmin call_sets_strays_bench
fi
for prog in config/hdadmin bench/call_sets_strays_bench; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built" >&2; exit 1; }
done

hd_setup_work hd-strays "$build"
build=$(cd "$build" && pwd)
if [ -n "$keep" ]; then mkdir -p "$keep"; keep=$(cd "$keep" && pwd); fi
# shellcheck source=bench/lib_install.sh
. bench/lib_install.sh

bench() { "$build/bench/call_sets_strays_bench" --connect "$db_connect" "$@"; }
failed=0
for db in $dbs; do
  prepare_install 1m "$db"
  echo
  echo "== $db, $calls calls, $strays strays, merges on (load $(cut -d' ' -f1-3 /proc/loadavg))"
  bench --strays "$strays" --runs "$runs" --merge-pause-s "$pause" || failed=1
  echo
  echo "== $db, $calls calls, $strays strays, merges off (load $(cut -d' ' -f1-3 /proc/loadavg))"
  bench --strays "$strays" --runs "$runs" --merge-strays 0 || failed=1
  if [ "$bulk" -gt 0 ]; then
    echo
    echo "== $db, $bulk calls changed at once, applied in the background (load $(cut -d' ' -f1-3 /proc/loadavg))"
    bench --bulk "$bulk" --searchers "$searchers" --seconds "$seconds" || failed=1
    echo
    echo "== $db, $bulk calls changed at once, applied on the search's path (load $(cut -d' ' -f1-3 /proc/loadavg))"
    bench --bulk "$bulk" --searchers "$searchers" --seconds "$seconds" --old 1 || failed=1
  fi
done
exit "$failed"
