#!/usr/bin/env bash
# The embedded database under sustained saves: 64 clients save new calls
# through the call page of hdhost (each with its own session, a fresh
# connection per request) for 60 s on a demo install on SQLite, while the
# size of the write-ahead log is sampled every second. Reports the saves,
# the largest and the last WAL size, and the WAL and database sizes once the
# host has stopped.
#
#   bench/wal_soak.sh   HD_SOAK_SECONDS (default 60), HD_SOAK_CLIENTS (default 64),
#                       HD_SOAK_WORKERS (hdhost --workers, default 16),
#                       HD_LOAD_BUILD (default build-bench) the build folder,
#                       HD_BENCH_SKIP_BUILD=1 uses the build folder as it is
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=wal_soak
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
seconds=${HD_SOAK_SECONDS:-60}
clients=${HD_SOAK_CLIENTS:-64}
workers=${HD_SOAK_WORKERS:-16}
build=$(realpath -m "${HD_LOAD_BUILD:-build-bench}")
hd_build_host "$build"

work=$(mktemp -d /tmp/hd-walsoak.XXXXXX)
host_pid=""
trap hd_cleanup EXIT
export HD_REGISTRY_FILE="$build/registry.tsv"
export HD_REGISTRY_INI="$work/registry.ini"
password=$(hd_new_password)
hd_install_demo "$build"/config/hdadmin "$work/install" "$HD_REGISTRY_INI" "$password"
db="$work/install/helpdesk.db"

mkfifo "$work/out"
"$build"/host/hdhost --address 127.0.0.1 --port 0 --workers "$workers" --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"

size() { stat -c %s "$1" 2>/dev/null || echo 0; }
node bench/load_client.mjs --base "http://127.0.0.1:$port" --user TECH --password "$password" \
  --clients "$clients" --seconds "$seconds" --mix save --out "$work/requests.jsonl" &
load_pid=$!
max_wal=0
while kill -0 "$load_pid" 2>/dev/null; do
  wal=$(size "$db-wal")
  [ "$wal" -gt "$max_wal" ] && max_wal=$wal
  sleep 1
done
wait "$load_pid"
last_wal=$(size "$db-wal")
kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""

echo "wal_soak: $clients clients saving new calls through hdhost --workers $workers for ${seconds} s (SQLite)"
node -e '
  const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map(JSON.parse);
  const by = {};
  for (const l of lines) by[l.outcome] = (by[l.outcome] || 0) + 1;
  const saves = lines.filter((l) => l.kind === "save" && l.outcome === "ok").length;
  console.log(`requests ${lines.length}, saves acknowledged ${saves}, outcomes ${JSON.stringify(by)}`);
' "$work/requests.jsonl"
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
echo "WAL largest while saving: $(mb "$max_wal"); at the end of the load: $(mb "$last_wal")"
echo "after the host stopped: WAL $(mb "$(size "$db-wal")"), database $(mb "$(size "$db")")"
