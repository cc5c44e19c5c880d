#!/usr/bin/env bash
# What a browser downloads per page: the answer's bytes as sent without and
# with gzip, and the <option> elements drawn, for the list pages, the new
# call, a call's details, the knowledge base and the home page. Runs against
# an existing install (e.g. a copy of the million-call data set), TECH's
# password given.
#
#   bench/page_sizes.sh <build folder> <registry.ini> <TECH password> [gzip level]
#     the build folder holds host/hdhost and registry.tsv; HD_PAGE_CALL
#     names the call whose details are read (default 1); HD_PAGE_DIR, when
#     set, keeps each page there as page<n>.html
# Prints one line a page: bytes plain, bytes gzipped, options, and the
# milliseconds of one request of each kind (a rough figure; docs/benchmarks.md);
# then what each page is made of (bench/page_parts.mjs) and the client
# runtime's script, which the browser fetches once.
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
call=${HD_PAGE_CALL:-1}
pages=(qvViewAllCalls.asp qvViewOpenCalls.asp "qvViewAllCalls.asp?range=1" qvLogACall.asp
       "qvEditACall.asp?call_no=$call" qvKnowledgeBase.asp qvUserInfoPage.asp)
n=0
for page in "${pages[@]}"; do
  curl -fsS -o /dev/null -H "Cookie: $cookie" "$base/$page"  # fills the caches
  curl -fsS -o "$work/plain" -H "Cookie: $cookie" "$base/$page"
  ms=$(curl -fsS -o "$work/gz" -w '%{time_total}' -H "Cookie: $cookie" -H 'Accept-Encoding: gzip' "$base/$page")
  options=$({ grep -o '<option' "$work/plain" || true; } | wc -l)
  n=$((n + 1)); cp "$work/plain" "$work/page$n.html"
  if [ -n "${HD_PAGE_DIR:-}" ]; then cp "$work/plain" "$HD_PAGE_DIR/page$n.html"; fi
  printf '%-28s %10d %10d %8d %8.1f\n' "$page" "$(stat -c %s "$work/plain")" "$(stat -c %s "$work/gz")" \
    "$options" "$(awk -v s="$ms" 'BEGIN { print s * 1000 }')"
done

echo
for i in $(seq 1 "$n"); do
  printf '%-28s %s\n' "${pages[$((i - 1))]}" "$(node "$root/bench/page_parts.mjs" "$work/page$i.html" "$level")"
done
runtime=$(grep -o '/dwruntime\.[0-9a-f]*\.js' "$work/page1.html" | head -n 1 || true)
if [ -n "$runtime" ]; then
  curl -fsS -o "$work/rt" "$base$runtime"
  curl -fsS -o "$work/rtgz" -H 'Accept-Encoding: gzip' "$base$runtime"
  printf '%-28s %10d %10d (fetched once)\n' "$runtime" "$(stat -c %s "$work/rt")" "$(stat -c %s "$work/rtgz")"
fi
