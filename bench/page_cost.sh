#!/usr/bin/env bash
# The host's own work per page, in measures the machine's load does not move:
# instructions and allocations per request (callgrind), and system calls per
# request (strace -c). One demo install, TECH logged on, each page requested
# three times to fill the caches, then N times measured, one connection.
#
#   bench/page_cost.sh <build folder> <sqlite|postgresql> [page regex]
#     the build folder holds host/hdhost, config/hdadmin, bench/page_sql_bench
#     and registry.tsv (an optimised build with -DHD_BENCH=ON)
#     HD_COST_REQUESTS   requests measured a page (default 20)
#     HD_COST_STRACE=0   leaves the system-call count out
#     HD_COST_KEEP       folder that keeps the callgrind files and strace tables
#     HD_BENCH_PG_ADMIN  psql/createdb options of the PostgreSQL server
#                        (default "-h 127.0.0.1 -p 54329 -U hd")
# valgrind 3.19 gives up on clang's DWARF 5: strip the debug information of
# hdhost and the component libraries first (objcopy --strip-debug; function
# names stay) or build with -gdwarf-4.
# Prints one line a page: instructions, allocations (calls of malloc,
# calloc and realloc; operator new is malloc underneath) and system calls
# per request.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
hd_name=page_cost
# shellcheck source=bench/lib_host.sh
. "$root/bench/lib_host.sh"
[ $# -ge 2 ] || { echo "usage: bench/page_cost.sh <build folder> <sqlite|postgresql> [page regex]" >&2; exit 2; }
build=$(cd "$1" && pwd); db=$2; filter=${3:-.}
requests=${HD_COST_REQUESTS:-20}
pg_admin=${HD_BENCH_PG_ADMIN:--h 127.0.0.1 -p 54329 -U hd}
read -r -a pg_args <<<"$pg_admin"
for tool in valgrind callgrind_control curl; do
  command -v "$tool" >/dev/null || { echo "$hd_name: $tool is missing" >&2; exit 1; }
done
hd_setup_work hd-pagecost "$build"
password=$(hd_new_password)
connect=()
if [ "$db" = postgresql ]; then
  pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
  dropdb "${pg_args[@]}" --if-exists hd_page_cost >/dev/null
  createdb "${pg_args[@]}" hd_page_cost
  db_connect="DRIVER={PostgreSQL Unicode};Server=$(pg_opt -h);Port=$(pg_opt -p);Database=hd_page_cost;UID=$(pg_opt -U)"
  connect=(--connect "$db_connect")
else
  db_connect="DRIVER=SQLite3;Database=$work/install/helpdesk.db"
fi
hd_install_demo "$build/config/hdadmin" "$work/install" "$work/registry.ini" "$password" ${connect[@]+"${connect[@]}"}
hd_set_password "$build/config/hdadmin" "$work/registry.ini" CUSTOMER "$password"
export HD_REGISTRY_INI="$work/registry.ini"

# Starts the host (under the command given, e.g. valgrind) and logs both users on.
start() {
  rm -f "$work/out"; mkfifo "$work/out"
  "$@" "$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 1 --env "$work/install/helpdesk.env" \
    >"$work/out" 2>"$work/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$work/host.log"
  base="http://127.0.0.1:$port"
  hd_logon "$base" "$work/tech.jar" "$password" TECH; tech_cookie=$cookie
  hd_logon "$base" "$work/cust.jar" "$password" CUSTOMER; cust_cookie=$cookie
}
stop() { kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; host_pid=""; }

# The GET pages of the page table, with the address filled in for this install.
"$build/bench/page_sql_bench" --list >/dev/null 2>&1 || true
HD_BENCH_DB="$db_connect" "$build/bench/page_sql_bench" --list |
  awk -F'\t' -v f="$filter" '$3 == "GET" && $1 ~ f' >"$work/pages"

fetch() {  # fetch <who> <address> <count>
  local h=() i
  case "$1" in technician) h=(-H "Cookie: $tech_cookie") ;; customer) h=(-H "Cookie: $cust_cookie") ;; esac
  for ((i = 0; i < $3; i++)); do curl -fsS -o /dev/null ${h[@]+"${h[@]}"} "$base/$2"; done
}

# Calls of malloc, calloc and realloc in a callgrind file (operator new is
# malloc underneath): the calls= lines under a cfn of them.
allocs() {
  awk '
    function learn(line,   id, name) {
      id = line; sub(/^c?fn=/, "", id); sub(/\).*/, ")", id)
      name = line; sub(/^c?fn=\([0-9]+\) ?/, "", name)
      if (name != "") names[id] = name
      return names[id]
    }
    /^fn=/ { learn($0); next }
    /^cfn=/ { cur = learn($0); next }
    /^calls=/ { if (cur ~ /^(malloc|calloc|realloc)$/) { split($0, a, /[= ]/); n += a[2] } }
    END { print n + 0 }' "$1"
}

start valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg.%p"
while IFS=$'\t' read -r name who _method address _rest; do
  fetch "$who" "$address" 3
  callgrind_control -z "$host_pid" >/dev/null
  callgrind_control -i on "$host_pid" >/dev/null
  fetch "$who" "$address" "$requests"
  callgrind_control -i off "$host_pid" >/dev/null
  callgrind_control -d "$name" "$host_pid" >/dev/null
  file=$(ls -t "$work"/cg."$host_pid".* | head -n 1)
  ir=$(callgrind_annotate --auto=no "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); print $1 }')
  echo "$name $ir $(allocs "$file")" >>"$work/cg"
  mv "$file" "$work/cg-$name.out"
done <"$work/pages"
stop
if [ "${HD_COST_STRACE:-1}" = 1 ]; then
  start
  while IFS=$'\t' read -r name who _method address _rest; do
    fetch "$who" "$address" 3
    strace -c -f -p "$host_pid" -o "$work/st-$name" 2>/dev/null & st=$!
    sleep 0.5  # strace attaches before the first request
    fetch "$who" "$address" "$requests"
    kill -INT "$st"; wait "$st" 2>/dev/null || true
    echo "$name $(awk '$NF == "total" { print $4 }' "$work/st-$name")" >>"$work/st"
  done <"$work/pages"
  stop
fi
[ -n "${HD_COST_KEEP:-}" ] && cp "$work"/cg-*.out "$work"/st-* "$HD_COST_KEEP"/ 2>/dev/null || true
printf '%-22s %12s %12s %12s   (%s, %d requests a page)\n' page "instr/req" "allocs/req" "syscalls/req" "$db" "$requests"
awk -v n="$requests" '
  FILENAME ~ /\/st$/ { sc[$1] = $2; next }
  { ir[$1] = $2; al[$1] = $3; order[++k] = $1 }
  END { for (i = 1; i <= k; i++) { p = order[i]
          printf "%-22s %12.0f %12.0f %12s\n", p, ir[p] / n, al[p] / n, (p in sc) ? sprintf("%.1f", sc[p] / n) : "-" } }' \
  "$( [ -f "$work/st" ] && echo "$work/st" || echo /dev/null)" "$work/cg"
