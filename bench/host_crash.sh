#!/usr/bin/env bash
# kill -9 of the host in the middle of saves, on SQLite and on a PostgreSQL
# server of the script's own: 16 browser-like clients save new calls through
# hdhost (bench/load_client.mjs) until the host is killed; a new host then
# serves the same install. Checks that every save the old host acknowledged
# (a 303 naming the new call) is in the database, that the key counter is
# not behind the highest call number, that the SQLite file is sound, and
# that saves through the new host get numbers above every earlier one.
#
#   bench/host_crash.sh   HD_CRASH_AFTER (seconds of saving before the kill, default 6),
#                         HD_LOAD_BUILD (default build-bench), HD_BENCH_SKIP_BUILD=1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=host_crash
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
after=${HD_CRASH_AFTER:-6}
build=$(realpath -m "${HD_LOAD_BUILD:-build-bench}")
hd_build_host "$build"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
command -v sqlite3 >/dev/null || { echo "host_crash: sqlite3 is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/hd-crash.XXXXXX)
chmod 755 "$work"
host_pid=""
cleanup() {
  bash scripts/pg-test-server.sh stop "$work/pg" 2>/dev/null || true
  hd_cleanup
}
trap cleanup EXIT
export HD_REGISTRY_FILE="$build/registry.tsv"
password=$(hd_new_password)
pg_port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
  console.log(s.address().port); s.close(); })')
bash scripts/pg-test-server.sh start "$work/pg" "$pg_port"

start_host() {
  local dir=$1
  rm -f "$work/out"; mkfifo "$work/out"
  "$build"/host/hdhost --address 127.0.0.1 --port 0 --workers 16 --env "$dir/install/helpdesk.env" \
    >"$work/out" 2>>"$dir/host.log" &
  host_pid=$!
  hd_await_port "$work/out" "$dir/host.log"
}

failed=0
for db in sqlite postgresql; do
  dir="$work/$db"
  mkdir -p "$dir"
  export HD_REGISTRY_INI="$dir/registry.ini"
  if [ "$db" = sqlite ]; then
    hd_install_demo "$build"/config/hdadmin "$dir/install" "$HD_REGISTRY_INI" "$password"
    query() { sqlite3 "$dir/install/helpdesk.db" "$1"; }
  else
    "$bin/createdb" -h 127.0.0.1 -p "$pg_port" -U hd hd_crash
    hd_install_demo "$build"/config/hdadmin "$dir/install" "$HD_REGISTRY_INI" "$password" \
      --connect "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$pg_port;Database=hd_crash;UID=hd"
    query() { "$bin/psql" -h 127.0.0.1 -p "$pg_port" -U hd -d hd_crash -qtAc "$1"; }
  fi
  start_host "$dir"
  node bench/load_client.mjs --base "http://127.0.0.1:$port" --user TECH --password "$password" \
    --clients 16 --seconds 300 --mix save --out "$dir/before.jsonl" &
  load_pid=$!
  # Kill once saves are flowing, in the middle of whatever the workers do.
  for _ in $(seq 1 1200); do
    n=$(grep -c '"call"' "$dir/before.jsonl" 2>/dev/null) || n=0
    [ "$n" -ge 20 ] && break
    sleep 0.1
  done
  sleep "$after"
  kill -9 "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""
  kill "$load_pid"; wait "$load_pid" 2>/dev/null || true

  query "SELECT CALL_NO FROM LOGGED_CALLS" >"$dir/calls.txt"
  counter=$(query "SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = 'logged_calls' AND COLUMN_NAME = 'call_no'")
  highest=$(query "SELECT COALESCE(MAX(CALL_NO), 0) FROM LOGGED_CALLS")
  sound=ok
  [ "$db" = sqlite ] && sound=$(query "PRAGMA integrity_check")

  start_host "$dir"
  node bench/load_client.mjs --base "http://127.0.0.1:$port" --user TECH --password "$password" \
    --clients 4 --seconds 3 --mix save --out "$dir/after.jsonl"
  kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""

  node - "$db" "$dir/before.jsonl" "$dir/after.jsonl" "$dir/calls.txt" "$counter" "$highest" "$sound" <<'EOF' || failed=1
const fs = require('fs');
const [db, before, after, callsFile, counter, highest, sound] = process.argv.slice(2);
const read = (f) => fs.readFileSync(f, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse);
const acked = read(before).filter((l) => l.call).map((l) => l.call);
const stored = new Set(fs.readFileSync(callsFile, 'utf8').trim().split('\n').map(Number));
const lost = acked.filter((c) => !stored.has(c));
const next = read(after).filter((l) => l.call).map((l) => l.call);
const reused = next.filter((c) => c <= +highest);
console.log(`${db.padEnd(10)} saves acknowledged before kill -9: ${acked.length}, missing after restart: ${lost.length}; ` +
            `key counter ${counter}, highest call ${highest}; database ${sound}; ` +
            `saves after restart ${next.length}, numbers not above the old highest: ${reused.length}`);
if (lost.length || +counter < +highest || sound !== 'ok' || !next.length || reused.length) process.exitCode = 1;
EOF
done
exit "$failed"
