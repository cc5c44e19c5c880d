#!/usr/bin/env bash
# What a browser downloads per page: the answer's bytes as sent without and
# with gzip, and the <option> elements drawn, for the pages that carry the
# shared drop-down lists. Runs against an existing install (e.g. a copy of
# the million-call data set), TECH's password given.
#
#   bench/page_sizes.sh <build folder> <registry.ini> <TECH password> [gzip level]
#     the build folder holds host/hdhost and registry.tsv
# Prints one line a page: bytes plain, bytes gzipped, options, and the
# milliseconds of one request of each kind (a rough figure; docs/benchmarks.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
hd_name=page_sizes
# shellcheck source=bench/lib_host.sh
. "$root/bench/lib_host.sh"
[ $# -ge 3 ] || { echo "usage: bench/page_sizes.sh <build folder> <registry.ini> <password> [gzip level]" >&2; exit 2; }
build=$(cd "$1" && pwd); registry=$2; password=$3; level=${4:-2}
hd_setup_work hd-pagesizes "$build"
export HD_REGISTRY_INI="$registry"
install=$(sed -n 's/^Install Dir=//p' "$registry" | head -n 1)
env_file="$install/helpdesk.env"
[ -f "$env_file" ] || { echo "$hd_name: no helpdesk.env in $install" >&2; exit 1; }

mkfifo "$work/out"
"$build/host/hdhost" --address 127.0.0.1 --port 0 --workers 2 --env "$env_file" --gzip-level "$level" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"
base="http://127.0.0.1:$port"
hd_logon "$base" "$work/tech.jar" "$password" TECH

printf '%-28s %10s %10s %8s %8s\n' page plain gzip options ms
for page in qvViewAllCalls.asp qvViewOpenCalls.asp "qvViewAllCalls.asp?range=1" qvLogACall.asp \
            qvKnowledgeBase.asp; do
  curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/$page"  # fills the caches
  curl -fsS -o "$work/plain" -H "Cookie: $cookie" "$base/$page"
  ms=$(curl -fsS -o "$work/gz" -w '%{time_total}' -H "Cookie: $cookie" -H 'Accept-Encoding: gzip' "$base/$page")
  options=$(grep -o '<option' "$work/plain" | wc -l)
  printf '%-28s %10d %10d %8d %8.1f\n' "$page" "$(stat -c %s "$work/plain")" "$(stat -c %s "$work/gz")" \
    "$options" "$(awk -v s="$ms" 'BEGIN { print s * 1000 }')"
done
