#!/usr/bin/env bash
# The customer pages for a technician, through hdhost on one worker pinned to
# one core with keep-alive (wrk, one connection), against the same pages'
# statements run bare through the transaction layer (customer_pages_sql_bench),
# on SQLite and on PostgreSQL side by side. Pages: the customer list, the
# details of customer 1, its contact list, its contact "Carol Baker" and its
# notes.
#
#   bench/customer_pages_bench.sh
#     HD_LOAD_SECONDS   seconds a wrk run (default 5)
#     HD_BENCH_BUILD    optimised build folder (default build-bench)
#     HD_BENCH_PG_ADMIN connection for psql/createdb (default the dev server:
#                       "-h 127.0.0.1 -p 54329 -U hd")
#     HD_BENCH_PG_DB    database dropped and re-created for the run (default hd_bench_customers)
#     HD_BENCH_CORE     core for hdhost and the bare benchmark (default 2);
#                       wrk runs on another one
#     HD_BENCH_SKIP_BUILD=1  uses the build folder as it is
#     HD_BENCH_TRACE=1  also prints the statements of one request of each
#                       page, from an ODBC driver-manager trace
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=customer_pages_bench
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-5}
build=${HD_BENCH_BUILD:-build-bench}
core=${HD_BENCH_CORE:-2}
wrk_core=$(( (core + 1) % $(nproc) ))
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
pg_db=${HD_BENCH_PG_DB:-hd_bench_customers}
read -r -a pg_args <<<"$pg_admin"

# name, address (the bare benchmark's name is the first column).
pages=(
  "list qvListCustomers.asp"
  "details qvMntCustomers.asp?cust_no=1"
  "contacts qvListCustomerContacts.asp?cust_no=1"
  "contact qvMntCustomerContacts.asp?cust_no=1&contact_name=Carol%20Baker"
  "notes qvMntCustomerNotes.asp?cust_no=1"
)

for tool in wrk taskset psql createdb dropdb; do
  command -v "$tool" >/dev/null || { echo "$hd_name: $tool is missing" >&2; exit 1; }
done
case "$pg_db" in *[!a-z0-9_]*|'') echo "$hd_name: HD_BENCH_PG_DB must be [a-z0-9_]+" >&2; exit 1 ;; esac

if [ "${HD_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF -DHD_BENCH=ON >/dev/null
  targets=$(cmake --build "$build" --target help |
            sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\|customer_pages_sql_bench\)$/\1/p')
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets
fi
for prog in host/hdhost config/hdadmin bench/customer_pages_sql_bench; do
  [ -x "$build/$prog" ] || { echo "$hd_name: $build/$prog was not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/hd-customerbench.XXXXXX)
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
  local entry page
  for entry in "${pages[@]}"; do
    page=$(curl -fsS -H "Cookie: $cookie" "$base/${entry#* }")
    case "$page" in
      *dwClient*) ;;
      *) echo "$hd_name: ${entry#* } did not come up" >&2; printf '%s\n' "$page" | head -20 >&2; exit 1 ;;
    esac
  done
}

stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

# One wrk run at one connection: prints "requests/s p50_ms p99_ms errors".
run_wrk() {
  taskset -c "$wrk_core" wrk -t1 -c1 -d"${seconds}s" --latency -H "Cookie: $cookie" "$base/$1" | hd_wrk_summary
}

# The statements of one request of each page, from a driver-manager trace.
trace_requests() {
  local dir=$1 label=$2 entry
  mkdir -p "$dir/odbc"
  { cat "$work/odbc/odbcinst.ini"; printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$dir/odbc/trace.log"; } >"$dir/odbc/odbcinst.ini"
  ODBCSYSINI="$dir/odbc" start_host "$dir"
  for entry in "${pages[@]}"; do
    local from=$(( $(wc -l <"$dir/odbc/trace.log") + 1 ))
    curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/${entry#* }"
    echo "statements of one request of ${entry#* } ($label):"
    awk -v from="$from" -f bench/odbc_trace_statements.awk "$dir/odbc/trace.log" | nl -ba
  done
  stop_host
}

password=$(hd_new_password)
declare -A rps p50 p99 bad bare
for db in sqlite postgresql; do
  dir="$work/$db"
  mkdir -p "$dir"
  if [ "$db" = sqlite ]; then connect=(); else connect=(--connect "$pg_connect"); fi
  hd_install_demo "$build/config/hdadmin" "$dir/install" "$dir/registry.ini" "$password" ${connect[@]+"${connect[@]}"}
  if [ "${HD_BENCH_TRACE:-0}" = 1 ]; then trace_requests "$dir" "$db"; fi
  start_host "$dir"
  for entry in "${pages[@]}"; do
    name=${entry%% *}
    read -r rps[$db.$name] p50[$db.$name] p99[$db.$name] bad[$db.$name] <<<"$(run_wrk "${entry#* }")"
  done
  stop_host
  if [ "$db" = sqlite ]; then cs="DRIVER={SQLite3};Database=$dir/install/helpdesk.db"; var=HD_BENCH_SQLITE
  else cs=$pg_connect; var=HD_BENCH_PG; fi
  # The bare runs reuse the logged-on connection id so that the check-in finds its row.
  while read -r name rate; do bare[$db.$name]=$rate; done < <(
    env "$var=$cs" HD_BENCH_USER="$user_id" HD_BENCH_CONN="$conn_id" taskset -c "$core" \
        "$build/bench/customer_pages_sql_bench" --benchmark_filter="/$db/" --benchmark_min_time="$seconds" \
        --benchmark_format=csv 2>/dev/null |
      awk -F, '/^"?bench_/ { n = $1; gsub(/"/, "", n); sub(/^bench_/, "", n); sub(/\/.*/, "", n); print n, 1e6 / $3 }')
done

echo
echo "customer pages for a technician: hdhost --workers 1 on core $core, wrk 1 connection, ${seconds} s each"
printf '%-11s %-9s %9s %8s %8s %6s %11s %9s\n' database page "pages/s" "p50 ms" "p99 ms" errors "bare sets/s" "page/bare"
for db in sqlite postgresql; do
  for entry in "${pages[@]}"; do
    name=${entry%% *}
    awk -v d="$db" -v n="$name" -v r="${rps[$db.$name]}" -v a="${p50[$db.$name]}" -v b="${p99[$db.$name]}" \
        -v e="${bad[$db.$name]}" -v s="${bare[$db.$name]:-0}" 'BEGIN {
      x = (r > 0 && s > 0) ? sprintf("%.2f", s / r) : "n/a"
      printf "%-11s %-9s %9.1f %8.3f %8.3f %6d %11.1f %9s\n", d, n, r, a, b, e, s, x }'
  done
done
echo "bare: the request's statements on one held connection (customer_pages_sql_bench)"
dropdb "${pg_args[@]}" --if-exists "$pg_db" >/dev/null || true
