#!/usr/bin/env bash
# Load on the web host over loopback with wrk: the about page of a logged-on
# technician (check-in, rights, chrome and page generation) against a static
# picture, at 1 and 16 connections, side by side. Builds an optimised tree
# first (build-bench, shared with scripts/bench.sh) and uses a throwaway demo
# install on the embedded SQLite database, or on the database an ODBC
# connection string names.
#
#   bench/host_load.sh   HD_LOAD_SECONDS (default 10) a run, HD_LOAD_WORKERS (default 16)
#                        HD_LOAD_BUILD (default build-bench) the build folder to use
#                        HD_LOAD_CONNECT an ODBC connection string: demo install there
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=host_load
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-10}

bash scripts/setup.sh
command -v wrk >/dev/null || { echo "host_load: wrk is missing (apt-get install wrk)" >&2; exit 1; }
build=${HD_LOAD_BUILD:-build-bench}
build=$(realpath -m "$build")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF >/dev/null
# The host, the administration command and every component library there is.
targets=$(cmake --build "$build" --target help |
          sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdcall\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\)$/\1/p')
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets
[ -x "$build"/host/hdhost ] || { echo "host_load: $build/host/hdhost was not built" >&2; exit 1; }

work=$(mktemp -d /tmp/hd-load.XXXXXX)
host_pid=""
trap hd_cleanup EXIT

export HD_REGISTRY_FILE="$build/registry.tsv"
export HD_REGISTRY_INI="$work/registry.ini"
connect=()
if [ -n "${HD_LOAD_CONNECT:-}" ]; then connect=(--connect "$HD_LOAD_CONNECT"); fi
password=$(hd_new_password)
hd_install_demo "$build"/config/hdadmin "$work/install" "$HD_REGISTRY_INI" "$password" ${connect[@]+"${connect[@]}"}

# The host prints "PORT <n>" once it listens.
mkfifo "$work/out"
workers=${HD_LOAD_WORKERS:-16}
"$build"/host/hdhost --address 127.0.0.1 --port 0 --workers "$workers" --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"
base="http://127.0.0.1:$port"
hd_logon "$base" "$work/cookies" "$password"
about=$(curl -fsS -H "Cookie: $cookie" "$base/qvAbout.asp")
case "$about" in
  *LayerMenu*) ;;
  *) echo "host_load: the about page did not come up for the logged-on user" >&2; exit 1 ;;
esac
curl -fsS -o /dev/null "$base/Graphics/TopStrip.jpg"

# One wrk run: prints "requests/s p50_ms p99_ms errors".
run() {
  local threads=$1 conns=$2 url=$3 header=${4:-}
  local args=(-t"$threads" -c"$conns" -d"${seconds}s" --latency)
  if [ -n "$header" ]; then args+=(-H "$header"); fi
  wrk "${args[@]}" "$url" | hd_wrk_summary
}

echo "hdhost on $base with $workers workers, ${seconds} s a run"
printf '%-22s %6s %12s %10s %10s %7s\n' "target" "conns" "requests/s" "p50 ms" "p99 ms" "errors"
declare -A rps
for run in "1 1" "4 16"; do
  read -r threads conns <<<"$run"
  for target in about static; do
    if [ "$target" = about ]; then
      result=$(run "$threads" "$conns" "$base/qvAbout.asp" "Cookie: $cookie")
    else
      result=$(run "$threads" "$conns" "$base/Graphics/TopStrip.jpg")
    fi
    read -r r p50 p99 bad <<<"$result"
    rps[$target$conns]=$r
    printf '%-22s %6s %12s %10s %10s %7s\n' "$target" "$conns" "$r" "$p50" "$p99" "$bad"
  done
done
# The cost of one request is the inverse of the throughput.
awk -v a="${rps[about16]}" -v s="${rps[static16]}" 'BEGIN {
  if (a > 0) printf "about page / static picture cost at 16 connections: %.2f\n", s / a
  else print "about page / static picture cost at 16 connections: no about page was served" }'

# Still logged on: the load did not end the session.
about=$(curl -fsS -H "Cookie: $cookie" "$base/qvAbout.asp")
case "$about" in
  *LayerMenu*) ;;
  *) echo "host_load: warning: the session ended during the load" >&2 ;;
esac
