#!/usr/bin/env bash
# The logon under load, outage and crash (bench/logon_bench.mjs), on SQLite
# and on a PostgreSQL server of the script's own, each on a fresh demo
# install:
#   rate     logons a second with one logon thread (--logon-workers 1)
#   flood    HD_FLOOD_RATE (default 20) wrong logons a second from
#            HD_FLOOD_ADDRESSES (10,000) loopback addresses and
#            HD_FLOOD_NAMES (1,000) made-up names, beside TECH logging on
#            from a known device and from a new browser: their p50/p99
#   timing   wrong passwords of known and of made-up names by turns, one at
#            a time (limits that never refuse): how far apart their answer
#            times are
#   burst    six wrong logons of one name at once, known and made-up names
#            by turns (5 failures refuse for 1 s): when the refused ones
#            are answered
#   crash    8 new browsers logging on as TECH; kill -9 of the host after
#            5 s, a new host on the same port at once: logons refused as
#            failed after the restart, first success after it
#   outage   (PostgreSQL) the same, the server stopped for 20 s instead:
#            refused as failed after its return, first success after it
#   steered, steered-burst, quiet, burst3, burst6, address99
#            an attacker owning NORTHFIELD tells known names from made-up
#            ones (24 probes of each, bench/logon_bench.mjs): the KS test
#            and the share one answer tells
#   flood16  400 made-up logons a second from 50,000 addresses beside
#            NORTHFIELD's device cookie in 16 spellings and TECH's known
#            device (HD_FLOOD16_RATE, HD_FLOOD_ADDRESSES)
# Targets: flood p99 under 1 s; after crash and outage no logon refused as
# failed, the first within 1 s; every probe KS p > 0.01; flood16: TECH
# refused 0 times, p99 under 2 s, every answer within 5 s.
#
#   bench/logon_bench.sh   HD_LOAD_BUILD (default build-bench), HD_BENCH_SKIP_BUILD=1,
#                          HD_LOAD_SECONDS (default 20) of rate and flood,
#                          HD_LOGON_MODES (default "rate flood crash outage";
#                          also "timing", "burst" and the probes above),
#                          HD_LOGON_DBS (default "sqlite postgresql")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=logon_bench
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_LOAD_SECONDS:-20}
build=$(realpath -m "${HD_LOAD_BUILD:-build-bench}")
hd_build_host "$build"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/hd-logon.XXXXXX)
chmod 755 "$work"
host_pid=""
cleanup() {
  bash scripts/pg-test-server.sh stop "$work/pg" 2>/dev/null || true
  hd_cleanup
}
trap cleanup EXIT
export HD_REGISTRY_FILE="$build/registry.tsv"
password=$(hd_new_password)
free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
    console.log(s.address().port); s.close(); })'
}
pg_port=$(free_port)
bash scripts/pg-test-server.sh start "$work/pg" "$pg_port"
now_ms() { date +%s%3N; }

# start_host <dir> <port> [options...]
start_host() {
  local dir=$1 p=$2
  shift 2
  rm -f "$work/out"; mkfifo "$work/out"
  "$build"/host/hdhost --address 127.0.0.1 --port "$p" --env "$dir/install/helpdesk.env" "$@" \
    >"$work/out" 2>>"$dir/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$dir/host.log"
}
stop_host() { kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""; }

# rounds <dir> <seconds>: 8 browsers' logon lines into <dir>/rounds.txt
rounds() {
  local dir=$1 s=$2
  : >"$dir/rounds.txt"
  round_pids=()
  for _ in 1 2 3 4 5 6 7 8; do
    node bench/logon_bench.mjs rounds "http://127.0.0.1:$port" "$password" "$s" >>"$dir/rounds.txt" &
    round_pids+=($!)
  done
}

# after <dir> <event ms>: what the logons begun from then on did.
after() {
  awk -v at="$2" '$1 + 0 >= at {
      n++; k[$3]++
      if ($3 == "ok" && first == "") first = $1 - at
    }
    END { printf "logons %d: ok %d, failed %d, busy %d, down %d; first ok %s ms after\n",
          n, k["ok"], k["failed"], k["busy"], k["down"], first == "" ? "none" : first }' "$1/rounds.txt"
}

echo "cores $(nproc); load average $(cut -d' ' -f1-3 /proc/loadavg)"
modes=" ${HD_LOGON_MODES:-rate flood crash outage} "
for db in ${HD_LOGON_DBS:-sqlite postgresql}; do
  dir="$work/$db"
  mkdir -p "$dir"
  export HD_REGISTRY_INI="$dir/registry.ini"
  if [ "$db" = sqlite ]; then
    hd_install_demo "$build"/config/hdadmin "$dir/install" "$HD_REGISTRY_INI" "$password"
  else
    "$bin/createdb" -h 127.0.0.1 -p "$pg_port" -U hd hd_logon
    hd_install_demo "$build"/config/hdadmin "$dir/install" "$HD_REGISTRY_INI" "$password" \
      --connect "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$pg_port;Database=hd_logon;UID=hd"
  fi
  # Every demo user has a stored hash: a known name is checked against its own.
  for user in SUPPORT CUSTOMER NORTHFIELD; do
    hd_set_password "$build"/config/hdadmin "$HD_REGISTRY_INI" "$user" "$password"
  done

  if [[ $modes == *" rate "* ]]; then
    start_host "$dir" 0 --logon-workers 1
    echo "$db rate (one logon thread): $(node bench/logon_bench.mjs rate "http://127.0.0.1:$port" "$password" 10)"
    stop_host
  fi

  if [[ $modes == *" flood "* ]]; then
    start_host "$dir" 0
    echo "$db flood: $(node bench/logon_bench.mjs flood "http://127.0.0.1:$port" "$password" "$seconds" \
                       "${HD_FLOOD_RATE:-20}" "${HD_FLOOD_ADDRESSES:-10000}" "${HD_FLOOD_NAMES:-1000}")"
    stop_host
  fi

  if [[ $modes == *" timing "* ]]; then
    HD_LOGON_THROTTLE=1000,60000,1,1 start_host "$dir" 0
    echo "$db timing: $(node bench/logon_bench.mjs timing "http://127.0.0.1:$port" "$password" "$seconds")"
    stop_host
  fi

  if [[ $modes == *" burst "* ]]; then
    HD_LOGON_THROTTLE=5,2000,1000,1000 start_host "$dir" 0
    echo "$db burst: $(node bench/logon_bench.mjs burst "http://127.0.0.1:$port" "$password" "$seconds")"
    stop_host
  fi

  # The probes: limits that never refuse a name, or (bursts) refuse after
  # five failures for a second and forget two seconds after the last.
  for probe in steered steered-burst quiet address99 burst3 burst6; do
    [[ $modes == *" $probe "* ]] || continue
    limits=1000,60000,1,1
    [[ $probe == burst* ]] && limits=5,2000,1000,1000
    HD_LOGON_THROTTLE=$limits start_host "$dir" 0
    echo "$db $probe (load $(cut -d' ' -f1 /proc/loadavg)): $(node bench/logon_bench.mjs "$probe" \
      "http://127.0.0.1:$port" "$password" 0)"
    stop_host
  done

  if [[ $modes == *" flood16 "* ]]; then
    start_host "$dir" 0
    echo "$db flood16 (load $(cut -d' ' -f1 /proc/loadavg)): $(node bench/logon_bench.mjs flood16 \
      "http://127.0.0.1:$port" "$password" "$seconds" "${HD_FLOOD16_RATE:-400}" "${HD_FLOOD_ADDRESSES:-50000}")"
    stop_host
  fi

  [[ $modes == *" crash "* || $modes == *" outage "* ]] || continue
  fixed=$(free_port)
  start_host "$dir" "$fixed"
  rounds "$dir" 15
  sleep 5
  kill -9 "$host_pid"; wait "$host_pid" 2>/dev/null || true
  start_host "$dir" "$fixed"
  back=$(now_ms)
  wait "${round_pids[@]}"
  echo "$db after kill -9: $(after "$dir" "$back")"
  stop_host

  if [ "$db" = postgresql ] && [[ $modes == *" outage "* ]]; then
    start_host "$dir" "$fixed"
      rounds "$dir" 35
    sleep 5
    bash scripts/pg-test-server.sh stop "$work/pg"
    sleep 20
    bash scripts/pg-test-server.sh start "$work/pg" "$pg_port"
    back=$(now_ms)
    wait "${round_pids[@]}"
    echo "$db after a 20 s stop: $(after "$dir" "$back")"
    stop_host
  fi
done
