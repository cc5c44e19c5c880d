#!/usr/bin/env bash
# Every page built so far (bench/page_statements.cpp) through hdhost, one
# worker pinned to one core, wrk with keep-alive at 1 and 8 connections,
# beside the same page's statements run bare on one held connection
# (page_sql_bench), on SQLite and PostgreSQL, on the demo data and on a
# generated data set of a million calls (hdadmin generate).
# docs/benchmarks-history.md ("Per page", "Adding a page") explains the
# figures and how a page is added.
#
#   bench/page_bench.sh
#     HD_LOAD_SECONDS    seconds a wrk run (default 10)
#     HD_BENCH_DATA      data sets, of "demo" and "1m" (default "demo 1m")
#     HD_BENCH_CALLS     calls of the generated set (default 1000000)
#     HD_BENCH_DBS       databases, of "sqlite" and "postgresql" (default both)
#     HD_BENCH_PAGES     extended regular expression on page names (default all)
#     HD_BENCH_CONNS     wrk connection counts (default "1 8")
#     HD_BENCH_KEEP      folder where the generated installs are kept and found
#                        again next time (generating takes minutes); default: none
#     HD_BENCH_BUILD     optimised build folder (default build-bench)
#     HD_BENCH_PG_ADMIN  psql/createdb options of the PostgreSQL server
#                        (default "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB     prefix of the databases made there (default hd_bench)
#     HD_BENCH_CORE      core of hdhost and of the bare runs (default 2); wrk
#                        runs on the next one
#     HD_BENCH_SKIP_BUILD=1  uses the build folder as it is
#     HD_BENCH_TRACE=1   also prints, per page, the statements one request
#                        runs, from an ODBC driver-manager trace
#     HD_BENCH_REPLAY=0  floor from the page table's statements instead of
#                        the ones a host captured for each GET page
#     HD_BENCH_INSTR     requests (and bare sets) a GET page is counted in
#                        instructions under callgrind (default 10; 0: none)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=page_bench
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-10}
datasets=${HD_BENCH_DATA:-demo 1m}
calls=${HD_BENCH_CALLS:-1000000}
dbs=${HD_BENCH_DBS:-sqlite postgresql}
filter=${HD_BENCH_PAGES:-.}
conns_list=${HD_BENCH_CONNS:-1 8}
keep=${HD_BENCH_KEEP:-}
build=${HD_BENCH_BUILD:-build-bench}
core=${HD_BENCH_CORE:-2}
wrk_core=$(( (core + 1) % $(nproc) ))
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_bench}
read -r -a pg_args <<<"$pg_admin"

instr_runs=${HD_BENCH_INSTR:-10}
case "$instr_runs" in *[!0-9]*|'') echo "$hd_name: HD_BENCH_INSTR must be a number" >&2; exit 1 ;; esac
tools="wrk taskset curl"; [ "$instr_runs" -gt 0 ] && tools="$tools valgrind callgrind_control"
for tool in $tools; do
  hint=""; case "$tool" in valgrind|callgrind_control) hint=" (apt-get install valgrind; or HD_BENCH_INSTR=0)" ;; esac
  command -v "$tool" >/dev/null || { echo "$hd_name: $tool is missing$hint" >&2; exit 1; }
done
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
            sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\|page_sql_bench\)$/\1/p')
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets
fi
for prog in host/hdhost config/hdadmin bench/page_sql_bench; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/hd-pagebench.XXXXXX)
host_pid=""
trap hd_cleanup EXIT
build=$(cd "$build" && pwd)
if [ -n "$keep" ]; then mkdir -p "$keep"; keep=$(cd "$keep" && pwd); fi
export HD_REGISTRY_FILE="$build/registry.tsv"
# The system's driver list with the drivers' own logging off (psqlODBC's
# CommLog writes every message of every connection to a file).
mkdir -p "$work/odbc"
sed 's/^\(CommLog\|Debug\)=.*/\1=0/' /etc/odbcinst.ini >"$work/odbc/odbcinst.ini"
export ODBCSYSINI="$work/odbc"
pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
pg_host=$(pg_opt -h); pg_port=$(pg_opt -p); pg_user=$(pg_opt -U)
pg_connect() {
  echo "DRIVER={PostgreSQL Unicode};Server=${pg_host:-127.0.0.1};Port=${pg_port:-5432};Database=$1;UID=${pg_user:-hd}"
}

# Makes (or finds again) the install of a data set on a database; sets
# `dir` (the install folder's parent, with registry.ini) and `db_connect`.
prepare_install() {
  local data=$1 db=$2 name="${pg_db}_$1" connect=()
  dir="$work/$data-$db"
  if [ "$data" != demo ] && [ -n "$keep" ]; then dir="$keep/$data-$calls-$db"; fi
  if [ "$db" = sqlite ]; then db_connect="DRIVER=SQLite3;Database=$dir/install/helpdesk.db"
  else db_connect=$(pg_connect "$name"); connect=(--connect "$db_connect"); fi
  if [ -f "$dir/ready" ]; then echo "($data on $db: kept install $dir)"; return; fi
  rm -rf "$dir"; mkdir -p "$dir"
  if [ "$db" = postgresql ]; then
    dropdb "${pg_args[@]}" --if-exists "$name" >/dev/null
    createdb "${pg_args[@]}" "$name"
  fi
  "$build/config/hdadmin" install "$dir/install" --demo ${connect[@]+"${connect[@]}"} --registry "$dir/registry.ini" >/dev/null
  if [ "$data" != demo ]; then
    echo "($data on $db: generating $calls calls)"
    "$build/config/hdadmin" generate --registry "$dir/registry.ini" --calls "$calls"
  fi
  touch "$dir/ready"
}

# start_host [command the host runs under, e.g. valgrind ...]
start_host() {
  export HD_REGISTRY_INI="$dir/registry.ini"
  rm -f "$work/out"; mkfifo "$work/out"
  taskset -c "$core" "$@" "$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 1 \
    --env "$dir/install/helpdesk.env" >"$work/out" 2>"$work/host.log" &
  host_pid=$!
  local port
  hd_await_port "$work/out" "$work/host.log"
  base="http://127.0.0.1:$port"
}

stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

# Logs both users on; sets tech_cookie, cust_cookie, tech_conn, cust_conn.
log_on_both() {
  local session cookie user_id conn_id
  hd_logon "$base" "$work/tech.jar" "$password" TECH
  tech_cookie=$cookie; tech_conn=$conn_id
  hd_logon "$base" "$work/cust.jar" "$password" CUSTOMER
  cust_cookie=$cookie; cust_conn=$conn_id
}

# The request of a page as curl/wrk options: sets `url`, `hdr` (a Cookie
# header or "") and, for a POST, writes the wrk script `$work/post.lua`.
page_request() {
  local who=$1 method=$2 address=$3 body=$4 token pre
  url="$base/$address"
  case "$who" in technician) hdr="Cookie: $tech_cookie" ;; customer) hdr="Cookie: $cust_cookie" ;; *) hdr="" ;; esac
  if [ "$method" = POST ]; then
    hd_logon_form "$base" "$work/form.jar"
    body=${body//\{csrf\}/$token}
    body=${body//\{password\}/$password}
    hdr="Cookie: hd_pre=$pre; timezoneoffset=0"
    printf 'wrk.method = "POST"\nwrk.body = "%s"\nwrk.headers["Content-Type"] = "application/x-www-form-urlencoded"\n' \
      "$body" >"$work/post.lua"
    post_body=$body
  fi
}

# Requests the page once and checks the answer; false with a message when
# it is not what the page gives.
check_page() {
  local name=$1 method=$2 expect=$3 args=(-sS -o "$work/page.html" -w '%{http_code}')
  [ -n "$hdr" ] && args+=(-H "$hdr")
  [ "$method" = POST ] && args+=(--data "$post_body")
  local code
  code=$(curl "${args[@]}" "$url")
  case "$code" in 200|303) ;; *) echo "$hd_name: $name answered $code" >&2; return 1 ;; esac
  if [ "$expect" != - ] && ! grep -qF -- "$expect" "$work/page.html"; then
    echo "$hd_name: $name lacks \"$expect\"" >&2; head -c 400 "$work/page.html" >&2; echo >&2; return 1
  fi
}

# One wrk run: prints "requests/s p50_ms p99_ms errors".
run_wrk() {
  local method=$1 conns=$2 args=(-t1 -c"$conns" -d"${seconds}s" --latency)
  [ -n "$hdr" ] && args+=(-H "$hdr")
  [ "$method" = POST ] && args+=(-s "$work/post.lua")
  taskset -c "$wrk_core" wrk "${args[@]}" "$url" | hd_wrk_summary
}

# The bare runs of the pages, one line "name sets/s" each.
run_bare() {
  local pattern=$1
  env HD_BENCH_DB="$db_connect" HD_BENCH_TECH_CONN="$tech_conn" HD_BENCH_CUST_CONN="$cust_conn" \
    HD_BENCH_CAPTURED="$( [ "${HD_BENCH_REPLAY:-1}" = 1 ] && echo "$work/captured")" taskset -c "$core" "$build/bench/page_sql_bench" --benchmark_filter="^page/($pattern)/" \
    --benchmark_min_time="$(( seconds > 2 ? seconds / 2 : 1 ))" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i } }
      $1 ~ /^"page\// { n = $1; gsub(/"/, "", n); sub(/^page\//, "", n); sub(/\/real_time$/, "", n)
                        print n, ($3 > 0 ? 1e6 / $3 : 0), ($col["captured"] == 1 ? "capture" : "table"), $col["statements"] + 0 }'
}

# The statements one request of each page runs, from a driver-manager trace
# of a host started for that page alone, beside the table's count.
trace_pages() {
  mkdir -p "$work/trace"
  { cat "$work/odbc/odbcinst.ini"; printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$work/trace/trace.log"; } \
    >"$work/trace/odbcinst.ini"
  : >"$work/trace/trace.log"
  local name who method address body expect listed from
  while IFS=$'\t' read -r name who method address body expect; do
    ODBCSYSINI="$work/trace" start_host
    [ "$who" = nobody ] || ODBCSYSINI="$work/trace" log_on_both
    ODBCSYSINI="$work/trace" page_request "$who" "$method" "$address" "$body"
    # A first request fills the list cache: the traced one is a page whose
    # lists have not changed since the last request (docs/cache.md).
    check_page "$name" "$method" "$expect" || true
    from=$(( $(wc -l <"$work/trace/trace.log") + 1 ))
    check_page "$name" "$method" "$expect" || true
    stop_host
    listed=$(awk -v n="$name" '$1 == n { gsub(/[()]/, "", $2); print $2 }' "$work/statements")
    echo "statements of one request of $name ($db, $listed in the table; after a first request):"
    hd_trace_statements "$work/trace/trace.log" "$from" | cut -c1-150 | nl -ba
  done <"$work/pages"
}

# The statements one request of each GET page sends (after a first request,
# so the list cache is filled), captured by a host started for it
# (platform/db/statement_capture.h), one file a page in $work/captured: the
# bare run replays them. The sessions it logged on stay for the replay.
capture_pages() {
  rm -rf "$work/captured"; mkdir -p "$work/captured"
  : >"$work/capture.log"
  export HD_BENCH_CAPTURE="$work/capture.log"
  start_host
  unset HD_BENCH_CAPTURE
  log_on_both
  local name who method address body expect from
  while IFS=$'\t' read -r name who method address body expect; do
    [ "$method" = GET ] || continue
    page_request "$who" "$method" "$address" "$body"
    check_page "$name" "$method" "$expect" || true
    from=$(( $(wc -l <"$work/capture.log") + 1 ))
    check_page "$name" "$method" "$expect" || true
    tail -n +"$from" "$work/capture.log" >"$work/captured/$name.cap"
  done <"$work/pages"
  stop_host
}

# The instructions of a callgrind file: the sum of its self costs. Its
# summary line is not used: a dump asked of a running process (callgrind_control
# -d) writes it as 0. The cost line after a calls= line is the callee's
# inclusive cost, counted again under the callee, so it is skipped.
cg_total() {
  awk '/^calls=/ { skip = 1; next } /^[0-9+*-]/ { if (skip) { skip = 0; next } s += $2 } END { print s + 0 }' "$1"
}

# Instructions per request of each GET page through the host under
# callgrind (three requests first, uncounted), and per set of its floor:
# the bare run repeated n and 2n times, the difference over n, so that
# neither start-up nor connecting counts. One line "name page floor" each;
# the machine's load does not move these.
count_instructions() {
  local name who method address body expect file ir floor1 floor2 i
  start_host valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg.%p"
  log_on_both
  while IFS=$'\t' read -r name who method address body expect; do
    [ "$method" = GET ] || continue
    page_request "$who" "$method" "$address" "$body"
    for i in 1 2 3; do check_page "$name" "$method" "$expect"; done
    callgrind_control -z "$host_pid" >/dev/null
    callgrind_control -i on "$host_pid" >/dev/null
    for ((i = 0; i < instr_runs; i++)); do check_page "$name" "$method" "$expect"; done
    callgrind_control -i off "$host_pid" >/dev/null
    callgrind_control -d "$name" "$host_pid" >/dev/null
    file=$(ls -t "$work"/cg."$host_pid".* | head -n 1)
    ir=$(cg_total "$file"); rm -f "$file"
    for i in 1 2; do
      env HD_BENCH_DB="$db_connect" HD_BENCH_TECH_CONN="$tech_conn" HD_BENCH_CUST_CONN="$cust_conn" \
        HD_BENCH_CAPTURED="$( [ "${HD_BENCH_REPLAY:-1}" = 1 ] && echo "$work/captured")" \
        valgrind --tool=callgrind --callgrind-out-file="$work/floor.cg" \
        "$build/bench/page_sql_bench" --repeat "$name" $((i * instr_runs)) >/dev/null 2>&1 || true
      if [ "$i" = 1 ]; then floor1=$(cg_total "$work/floor.cg"); else floor2=$(cg_total "$work/floor.cg"); fi
      rm -f "$work/floor.cg"
    done
    echo "$name $(( ${ir:-0} / instr_runs )) $(( (${floor2:-0} - ${floor1:-0}) / instr_runs ))"
  done <"$work/pages"
  stop_host
}

password=$(hd_new_password)
results="$work/results"
: >"$results"
for data in $datasets; do
  for db in $dbs; do
    prepare_install "$data" "$db"
    hd_set_password "$build/config/hdadmin" "$dir/registry.ini" TECH "$password"
    hd_set_password "$build/config/hdadmin" "$dir/registry.ini" CUSTOMER "$password"
    HD_BENCH_DB="$db_connect" "$build/bench/page_sql_bench" --list | grep -E "^($filter)" >"$work/pages" || true
    [ -s "$work/pages" ] || { echo "$hd_name: no page matches \"$filter\"" >&2; exit 1; }
    HD_BENCH_DB="$db_connect" "$build/bench/page_sql_bench" --statements | grep -v '^ ' >"$work/statements"
    # PostgreSQL reads the demo's few rows by a scan whatever the indexes:
    # there the check asks what it would do on many (as the plan test does).
    small=(); [ "$data" = demo ] && small=(--small)
    if ! HD_BENCH_DB="$db_connect" "$build/bench/page_sql_bench" --plans ${small[@]+"${small[@]}"} \
        >"$work/plans-$data-$db"; then
      echo "plans on $data/$db:"; grep -B20 "SCAN OF" "$work/plans-$data-$db" || cat "$work/plans-$data-$db"
    fi
    plans=$(tail -n 1 "$work/plans-$data-$db")
    if [ "${HD_BENCH_TRACE:-0}" = 1 ]; then trace_pages; fi
    if [ "${HD_BENCH_REPLAY:-1}" = 1 ]; then capture_pages; fi
    start_host
    log_on_both
    while IFS=$'\t' read -r name who method address body expect; do
      page_request "$who" "$method" "$address" "$body"
      check_page "$name" "$method" "$expect"
      for conns in $conns_list; do
        read -r rps p50 p99 bad <<<"$(run_wrk "$method" "$conns")"
        echo "$data $db $name $conns $rps $p50 $p99 $bad" >>"$results"
      done
    done <"$work/pages"
    stop_host
    names=$(cut -f1 "$work/pages" | paste -sd'|')
    run_bare "$names" | while read -r name floor from count; do
      echo "$data $db $name floor $floor $from $count" >>"$results"
    done
    if [ "$instr_runs" -gt 0 ]; then
      count_instructions | while read -r name ir floor_ir; do
        echo "$data $db $name instr $ir $floor_ir" >>"$results"
      done
    fi
    echo "($data on $db: $plans)"
  done
done

echo
echo "hdhost --workers 1 on core $core, wrk -t1 on core $wrk_core with keep-alive, ${seconds} s a run;"
echo "floor: the page's statements bare on one held connection (page_sql_bench), sets/s on the same core"
printf '%-5s %-10s %-15s %5s %9s %8s %8s %6s %9s %10s %10s %s\n' data database page conns "pages/s" "p50 ms" "p99 ms" errors \
  "floor/s" "page/floor" "instr p/f" "floor from (statements)"
awk '
  $4 == "floor" { floor[$1 " " $2 " " $3] = $5; from[$1 " " $2 " " $3] = $6 " (" $7 ")"; next }
  $4 == "instr" { instr[$1 " " $2 " " $3] = ($6 > 0) ? sprintf("%.2f", $5 / $6) : "n/a"; next }
  { row[++n] = $0 }
  END {
    for (i = 1; i <= n; i++) {
      split(row[i], f, " ")
      k = f[1] " " f[2] " " f[3]
      fl = floor[k] + 0
      ratio = (f[5] > 0 && fl > 0) ? sprintf("%.2f", fl / f[5]) : "n/a"
      printf "%-5s %-10s %-15s %5d %9.1f %8.3f %8.3f %6d %9.1f %10s %10s %s\n", f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fl, ratio,
             (k in instr) ? instr[k] : "-", from[k]
    }
  }' "$results"
echo "page/floor: how many times the page costs its bare statements in time on one core (1 = the database is all there is);"
echo "instr p/f: the same in instructions of the host's process per request over the bare run's per set (callgrind):"
echo "on PostgreSQL both leave out the server's work"
# The demo databases are made afresh each run; a generated one stays only when kept.
case " $dbs " in *" postgresql "*)
  dropdb "${pg_args[@]}" --if-exists "${pg_db}_demo" >/dev/null 2>&1 || true
  [ -n "$keep" ] || dropdb "${pg_args[@]}" --if-exists "${pg_db}_1m" >/dev/null 2>&1 || true ;;
esac
