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
cleanup() {
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HD_REGISTRY_FILE="$build/registry.tsv"
export HD_REGISTRY_INI="$work/registry.ini"
install_args=(install "$work/install" --demo --registry "$HD_REGISTRY_INI")
if [ -n "${HD_LOAD_CONNECT:-}" ]; then install_args+=(--connect "$HD_LOAD_CONNECT"); fi
"$build"/config/hdadmin "${install_args[@]}" >/dev/null
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$password" | "$build"/config/hdadmin password TECH --registry "$HD_REGISTRY_INI" >/dev/null

# The host prints "PORT <n>" once it listens.
mkfifo "$work/out"
workers=${HD_LOAD_WORKERS:-16}
"$build"/host/hdhost --address 127.0.0.1 --port 0 --workers "$workers" --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
port=""
exec 3<"$work/out"
while read -r -t 30 line <&3; do
  case "$line" in PORT\ *) port=${line#PORT }; break ;; esac
done
[ -n "$port" ] || { echo "host_load: hdhost did not start" >&2; cat "$work/host.log" >&2; exit 1; }
# Keep draining the host's standard output so that it never blocks.
cat <&3 >/dev/null &
base="http://127.0.0.1:$port"

# Logon as a browser does it: the logon page sets the pre-session cookie and
# carries the anti-forgery token; the post answers with the session cookie.
jar="$work/cookies"
token=$(curl -fsS -c "$jar" "$base/qvLogon.asp" |
        sed -n 's/.*name="\{0,1\}hd_csrf"\{0,1\}[^>]*value="\([^"]*\)".*/\1/p' | head -n 1)
[ -n "$token" ] || { echo "host_load: no anti-forgery token on the logon page" >&2; exit 1; }
curl -fsS -o /dev/null -b "$jar" -c "$jar" --data-urlencode "hd_csrf=$token" \
  --data-urlencode "sle_username=TECH" --data-urlencode "sle_password=$password" "$base/qvValidateLogon.asp"
session=$(awk '$6 == "hd_session" { print $7 }' "$jar" | tail -n 1)
[ -n "$session" ] || { echo "host_load: the logon gave no session cookie" >&2; exit 1; }
cookie="hd_session=$session; timezoneoffset=0"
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
  wrk "${args[@]}" "$url" | awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/)  return substr(v, 1, length(v) - 1) * 1000
      return v + 0
    }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    /Non-2xx or 3xx responses:/ { bad += $NF }
    /Socket errors:/ { bad += 1 }
    END { printf "%.1f %.3f %.3f %d\n", rps, p50, p99, bad }'
}

echo "hdhost on $base with $workers workers, ${seconds} s a run"
printf '%-22s %6s %12s %10s %10s %7s\n' "target" "conns" "requests/s" "p50 ms" "p99 ms" "errors"
declare -A rps
for spec in "1 1" "4 16"; do
  read -r threads conns <<<"$spec"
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
