#!/usr/bin/env bash
# The further-call page (a technician opening a stored further call) and the
# call activity page (a technician opening a new record on a call), through
# hdhost on one worker pinned to one core with keep-alive (wrk, one
# connection), against the same pages' statements run bare through the
# transaction layer (further_calls_sql_bench), on SQLite and on PostgreSQL.
#
#   bench/further_calls_bench.sh
#     HD_LOAD_SECONDS   seconds a wrk run (default 10)
#     HD_BENCH_BUILD    optimised build folder (default build-bench)
#     HD_BENCH_PG_ADMIN connection for psql/createdb (default the dev server:
#                       "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB    database dropped and re-created for the run (default hd_bench_further)
#     HD_BENCH_CORE     core for hdhost and the bare benchmark (default 2);
#                       wrk runs on another one
#     HD_BENCH_CALL     the call (default 20, open in the demo data, with a further call)
#     HD_BENCH_SKIP_BUILD=1  uses the build folder as it is
#     HD_BENCH_TRACE=1  also prints the statements of one request of each
#                       page, from an ODBC driver-manager trace
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=further_calls_bench
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-10}
build=${HD_BENCH_BUILD:-build-bench}
core=${HD_BENCH_CORE:-2}
wrk_core=$(( (core + 1) % $(nproc) ))
call=${HD_BENCH_CALL:-20}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_bench_further}
read -r -a pg_args <<<"$pg_admin"

for tool in wrk taskset psql createdb dropdb sqlite3; do
  command -v "$tool" >/dev/null || { echo "further_calls_bench: $tool is missing" >&2; exit 1; }
done
case "$pg_db" in *[!a-z0-9_]*|'') echo "further_calls_bench: HD_BENCH_PG_DB must be [a-z0-9_]+" >&2; exit 1 ;; esac
case "$call" in *[!0-9]*|'') echo "further_calls_bench: HD_BENCH_CALL must be a number" >&2; exit 1 ;; esac

if [ "${HD_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF -DHD_BENCH=ON >/dev/null
  targets=$(cmake --build "$build" --target help |
            sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\|further_calls_sql_bench\)$/\1/p')
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets
fi
for prog in host/hdhost config/hdadmin bench/further_calls_sql_bench; do
  [ -x "$build/$prog" ] || { echo "further_calls_bench: $build/$prog was not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/hd-furtherbench.XXXXXX)
host_pid=""
trap hd_cleanup EXIT
build=$(cd "$build" && pwd)
export HD_REGISTRY_FILE="$build/registry.tsv"
mkdir -p "$work/odbc"
sed 's/^\(CommLog\|Debug\)=.*/\1=0/' /etc/odbcinst.ini >"$work/odbc/odbcinst.ini"
export ODBCSYSINI="$work/odbc"

dropdb "${pg_args[@]}" --if-exists "$pg_db" >/dev/null
createdb "${pg_args[@]}" "$pg_db"
pg_host=$(awk '{for (i = 1; i < NF; i++) if ($i == "-h") print $(i + 1)}' <<<"$pg_admin")
pg_port=$(awk '{for (i = 1; i < NF; i++) if ($i == "-p") print $(i + 1)}' <<<"$pg_admin")
pg_user=$(awk '{for (i = 1; i < NF; i++) if ($i == "-U") print $(i + 1)}' <<<"$pg_admin")
pg_connect="DRIVER={PostgreSQL Unicode};Server=${pg_host:-127.0.0.1};Port=${pg_port:-5432};Database=$pg_db;UID=${pg_user:-hd}"

# The pages measured: name and address (entry is set per install).
page_address() {
  case "$1" in
    further) printf 'qvEditAdditionalCall.asp?call_no=%s&additional_call_no=%s' "$call" "$entry" ;;
    activity) printf 'qvCallActivity.asp?activity_id=0&call_no=%s' "$call" ;;
  esac
}

# Starts hdhost for an install (one worker, pinned), logs TECH on and sets
# base, cookie, conn_id and user_id.
start_host() {
  local dir=$1
  export HD_REGISTRY_INI="$dir/registry.ini"
  rm -f "$work/out"; mkfifo "$work/out"
  taskset -c "$core" "$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 1 \
    --env "$dir/install/helpdesk.env" >"$work/out" 2>"$dir/host.log" &
  host_pid=$!
  local port session
  hd_await_port "$work/out" "$dir/host.log"
  base="http://127.0.0.1:$port"
  hd_logon "$base" "$dir/cookies" "$password"
  local payload=${session%%.*}
  payload=$(printf '%s' "$payload" | tr '_-' '/+')
  while [ $(( ${#payload} % 4 )) -ne 0 ]; do payload="$payload="; done
  user_id=$(printf '%s' "$payload" | base64 -d | sed -n 3p)
  conn_id=$(printf '%s' "$payload" | base64 -d | sed -n 4p)
  session_token=$(printf '%s' "$payload" | base64 -d | sed -n 8p)
  local page p
  [ "${check_pages:-1}" = 1 ] || return 0
  for p in further activity; do
    page=$(curl -fsS -H "Cookie: $cookie" "$base/$(page_address "$p")")
    case "$page" in
      *dwClient_OnSubmit*) ;;
      *) echo "further_calls_bench: the $p page did not come up" >&2; printf '%s\n' "$page" | head -20 >&2; exit 1 ;;
    esac
  done
}

stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

# One wrk run at one connection on a page: prints "requests/s p50_ms p99_ms errors".
run_wrk() {
  taskset -c "$wrk_core" wrk -t1 -c1 -d"${seconds}s" --latency -H "Cookie: $cookie" \
    "$base/$(page_address "$1")" | hd_wrk_summary
}

# The statements of the first request of each page on a fresh host (later
# ones reuse the prepared statements), from a driver-manager trace.
trace_requests() {
  local dir=$1 label=$2 p
  mkdir -p "$dir/odbc"
  { cat "$work/odbc/odbcinst.ini"; printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$dir/odbc/trace.log"; } >"$dir/odbc/odbcinst.ini"
  for p in further activity; do
    ODBCSYSINI="$dir/odbc" check_pages=0 start_host "$dir"
    : >"$dir/odbc/trace.log"
    curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/$(page_address "$p")"
    stop_host
    echo "statements of one $p page request ($label):"
    awk '/\[SQL(Prepare|ExecDirect)W?\.c\]/ { e = 1; next }
         e && /SQL = \[/ { sub(/^[ \t]+SQL = \[/, ""); sub(/\]\[length = [0-9]+\]$/, ""); print substr($0, 1, 140); e = 0 }' \
        "$dir/odbc/trace.log" | nl -ba
  done
}

password=$(hd_new_password)
declare -A rps p50 p99 bad bare
for db in sqlite postgresql; do
  dir="$work/$db"
  mkdir -p "$dir"
  if [ "$db" = sqlite ]; then connect=(); else connect=(--connect "$pg_connect"); fi
  hd_install_demo "$build/config/hdadmin" "$dir/install" "$dir/registry.ini" "$password" ${connect[@]+"${connect[@]}"}
  q="SELECT MIN(additional_call_no) FROM additional_calls WHERE call_no = $call"
  if [ "$db" = sqlite ]; then entry=$(sqlite3 "$dir/install/helpdesk.db" "$q")
  else entry=$(psql "${pg_args[@]}" -d "$pg_db" -tAc "$q"); fi
  case "$entry" in *[!0-9]*|'') echo "further_calls_bench: call $call has no further call" >&2; exit 1 ;; esac
  if [ "${HD_BENCH_TRACE:-0}" = 1 ]; then trace_requests "$dir" "$db"; fi
  start_host "$dir"
  for p in further activity; do read -r rps[$db.$p] p50[$db.$p] p99[$db.$p] bad[$db.$p] <<<"$(run_wrk "$p")"; done
  stop_host
  if [ "$db" = sqlite ]; then cs="DRIVER={SQLite3};Database=$dir/install/helpdesk.db"; var=HD_BENCH_SQLITE
  else cs=$pg_connect; var=HD_BENCH_PG; fi
  while IFS=' ' read -r name per_s; do
    bare[$db.$name]=$per_s
  done < <(env "$var=$cs" HD_BENCH_USER="$user_id" HD_BENCH_CONN="$conn_id" HD_BENCH_SESSION="$session_token" HD_BENCH_CALL="$call" \
             HD_BENCH_ENTRY="$entry" taskset -c "$core" "$build/bench/further_calls_sql_bench" \
             --benchmark_filter="bench_page/(further|activity)_$db\$" --benchmark_min_time="$seconds" \
             --benchmark_format=csv 2>/dev/null |
           awk -F, '/bench_page/ { split($1, n, "[/_]"); print n[3], 1e6 / $3 }')
done

echo
echo "call $call, further call $entry, technician: hdhost --workers 1 on core $core, wrk 1 connection, ${seconds} s"
printf '%-9s %-11s %9s %8s %8s %6s %11s %9s\n' page database "pages/s" "p50 ms" "p99 ms" errors "bare sets/s" "page/bare"
for p in further activity; do
  for db in sqlite postgresql; do
    awk -v p="$p" -v d="$db" -v r="${rps[$db.$p]}" -v a="${p50[$db.$p]}" -v b="${p99[$db.$p]}" -v e="${bad[$db.$p]}" \
        -v s="${bare[$db.$p]:-0}" 'BEGIN {
      x = (r > 0 && s > 0) ? sprintf("%.2f", s / r) : "n/a"
      printf "%-9s %-11s %9.1f %8.3f %8.3f %6d %11.1f %9s\n", p, d, r, a, b, e, s, x }'
  done
done
echo "bare: the request's statements on one held connection"
dropdb "${pg_args[@]}" --if-exists "$pg_db" >/dev/null || true
