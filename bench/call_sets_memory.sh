#!/usr/bin/env bash
# The memory the sets of calls count against what they hold
# (docs/benchmarks-history.md, "Sets of calls: the bound counts the heap";
# today's figures in docs/benchmarks.md). For each
# database and install: the generated install of bench/mixed_load.sh, whose
# texts share words (made there the first time, kept in HD_BENCH_KEEP), and a
# copy of a smaller one whose every text also holds words of its own (a
# serial number, a machine's name, an order, a reference and a contact, as
# real tickets do). On each, kb_search_bench's first search builds the index
# (HD_CALL_SETS=at_once): the bytes the index counts (`sets_MiB`, what the
# bound is checked with) beside the heap its build left held
# (`sets_heap_MiB`, glibc's chunks in use after less before). Then a host
# over it, with the sets and without (HD_CALL_SETS=off): its RSS before the
# first search and after four, its high-water mark, and the build's line.
#
#   HD_BENCH_KEEP=DIR bench/call_sets_memory.sh
#     HD_BENCH_KEEP        folder of the kept installs (required)
#     HD_BENCH_BUILD       optimised build with -DHD_BENCH=ON (default build-bench)
#     HD_BENCH_DBS         of "sqlite" and "postgresql" (default both)
#     HD_BENCH_CALLS       calls of the install whose texts share words (default 1000000)
#     HD_BENCH_OWN_CALLS   calls of the install whose texts hold words of their own (default 150000)
#     HD_BENCH_PG_ADMIN    psql/createdb options (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB       prefix of mixed_load.sh's databases (default hd_mixed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=call_sets_memory
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
keep=${HD_BENCH_KEEP:?HD_BENCH_KEEP must name a folder for the installs}
build=${HD_BENCH_BUILD:-build-bench}
dbs=${HD_BENCH_DBS:-sqlite postgresql}
calls=${HD_BENCH_CALLS:-1000000}
own_calls=${HD_BENCH_OWN_CALLS:-150000}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_mixed}
read -r -a pg_args <<<"$pg_admin"
for prog in host/hdhost config/hdadmin bench/kb_search_bench bench/mixed_load; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built (-DHD_BENCH=ON)" >&2; exit 1; }
done
mkdir -p "$keep"
keep=$(cd "$keep" && pwd)
build=$(cd "$build" && pwd)
hd_setup_work hd-memory "$build"
pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
pg_connect() {
  echo "DRIVER={PostgreSQL Unicode};Server=$(pg_opt -h);Port=$(pg_opt -p);Database=$1;UID=$(pg_opt -U)"
}

# Five words no other call has appended to every call's texts (the change
# log's and the kept counts' triggers see them), then the counts taken again.
own_words_sql="UPDATE logged_calls SET
  problem = COALESCE(problem, '') || ' SN' || CAST(CAST(call_no AS BIGINT) * 7919 % 99999989 AS TEXT)
    || ' PC-' || CAST(call_no AS TEXT) || ' ORDER' || CAST(call_no + 4000000 AS TEXT),
  solution = COALESCE(solution, '') || ' REF-' || CAST(call_no AS TEXT)
    || ' CONTACT' || CAST(CAST(call_no AS BIGINT) * 31 AS TEXT);"

# A generated install of n calls kept in folder, its PostgreSQL database
# named from prefix; sets `dir`.
generated() {
  local db=$1 n=$2 folder=$3 prefix=$4
  dir="$folder/1m-$n-$db"
  if [ ! -f "$dir/ready" ]; then
    echo "($db: making an install of $n calls with mixed_load.sh)"
    HD_BENCH_KEEP="$folder" HD_BENCH_DATA=1m HD_BENCH_DBS="$db" HD_BENCH_CALLS="$n" HD_LOAD_SECONDS=1 \
      HD_LOAD_BROWSERS=1 HD_BENCH_BUILD="$build" HD_BENCH_SKIP_BUILD=1 HD_BENCH_PG_ADMIN="$pg_admin" \
      HD_BENCH_PG_DB="$prefix" bash bench/mixed_load.sh >/dev/null
  fi
}

# kb_search_bench's first search on one database (it adds no calls): the
# index counted, the heap held, the build's time.
counted() {
  local env=$1 connect=$2 filter=$3
  env "$env=$connect" HD_CALL_SETS=at_once HD_BENCH_CALLS=0 HD_BENCH_KB_TEXT="error update" \
    HD_BENCH_KB_REPETITIONS=3 HD_BENCH_KB_VERIFY=0 "$build/bench/kb_search_bench" --benchmark_filter="$filter" 2>&1 |
    awk '/_p50/ { for (i = 1; i <= NF; i++) if ($i ~ /^(sets_MiB|sets_heap_MiB|sets_build_s|calls)=/) printf "%s ", $i; print "" }
         /ERROR OCCURRED/ { print }'
}

# A host over the install in `dir` with sets mode $1: its RSS before the
# first search and after four, its high-water mark, and its sets' line.
host_memory() {
  local mode=$1 search before
  export HD_REGISTRY_INI="$dir/registry.ini"
  rm -f "$work/out" "$work/host.log"; mkfifo "$work/out"
  HD_CALL_SETS=$mode "$build/host/hdhost" --address 127.0.0.1 --port 0 --env "$dir/install/helpdesk.env" \
    >"$work/out" 2>"$work/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$work/host.log"
  base="http://127.0.0.1:$port"
  hd_logon "$base" "$work/jar" "$(cat "$dir/password")"
  curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/qvUserInfoPage.asp"
  rss() { awk -v k="$1" '$1 == k":" { printf "%.0f MiB", $2 / 1024 }' "/proc/$host_pid/status"; }
  before=$(rss VmRSS)
  search="$base/qvKnowledgeBase.asp?searchstr=error+update&product=&searchoptions=1&keywordoptions=1"
  curl -fsS -o /dev/null -H "Cookie: $cookie" "$search"
  if [ "$mode" != off ]; then
    for _ in $(seq 1 1200); do grep -q "built in\|not used" "$work/host.log" && break; sleep 1; done
  fi
  for _ in 1 2 3; do curl -fsS -o /dev/null -H "Cookie: $cookie" "$search"; done
  echo "host, HD_CALL_SETS=$mode: RSS before its first search $before, after four $(rss VmRSS), high-water $(rss VmHWM)"
  grep "sets of calls" "$work/host.log" || true
  kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""
}

for db in $dbs; do
  # Texts sharing words: the install bench/call_sets_numbers.sh uses too.
  generated "$db" "$calls" "$keep" "$pg_db"
  if [ "$db" = sqlite ]; then connect="DRIVER=SQLite3;Database=$dir/install/helpdesk.db" env_name=HD_BENCH_SQLITE
  else connect=$(pg_connect "${pg_db}_1m") env_name=HD_BENCH_PG; fi
  filter=$db
  echo "== $db, $calls calls whose texts share words"
  counted "$env_name" "$connect" "$filter"
  for mode in background off; do host_memory "$mode"; done

  # Texts with words of their own: an install of its own, changed once.
  generated "$db" "$own_calls" "$keep/own" "${pg_db}_own"
  if [ "$db" = sqlite ]; then connect="DRIVER=SQLite3;Database=$dir/install/helpdesk.db"
  else connect=$(pg_connect "${pg_db}_own_1m"); fi
  if [ ! -f "$dir/own-words" ]; then
    echo "($db: words of their own in every call's texts)"
    if [ "$db" = sqlite ]; then sqlite3 "$dir/install/helpdesk.db" "$own_words_sql"
    else psql "${pg_args[@]}" -d "${pg_db}_own_1m" -q -v ON_ERROR_STOP=1 -c "$own_words_sql"; fi
    "$build/config/hdadmin" recount --connect "$connect" >/dev/null
    touch "$dir/own-words"
  fi
  echo "== $db, $own_calls calls whose texts hold words of their own"
  counted "$env_name" "$connect" "$filter"
  for mode in background off; do host_memory "$mode"; done
done
