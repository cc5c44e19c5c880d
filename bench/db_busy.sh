#!/usr/bin/env bash
# The embedded database held busy under load. On a demo install on SQLite,
# HD_BUSY_CLIENTS browser-like clients (bench/load_client.mjs) view pages and
# save new calls through hdhost while another process takes SQLite's write
# lock (BEGIN IMMEDIATE) and keeps it for HD_BUSY_SECONDS, then lets go.
# Reports the answers by class before, during and after the hold, and checks
#   - no answer says the database cannot be reached (it was busy, not gone),
#   - no session ended, nobody was throttled, no server error,
#   - every save answered anything but its follow-up page is absent from
#     LOGGED_CALLS (a save answered failed was not stored: no duplicate when
#     the user tries again), and every acknowledged save is there.
#
#   bench/db_busy.sh   HD_BUSY_SECONDS (default 40), HD_BUSY_CLIENTS (default 8),
#                      HD_BUSY_MIX (default save,page), HD_LOAD_BUILD (default
#                      build-bench), HD_BENCH_SKIP_BUILD=1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=db_busy
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
hold=${HD_BUSY_SECONDS:-40}
clients=${HD_BUSY_CLIENTS:-8}
build=$(realpath -m "${HD_LOAD_BUILD:-build-bench}")
hd_build_host "$build"

work=$(mktemp -d /tmp/hd-busy.XXXXXX)
host_pid=""
holder_pid=""
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  hd_cleanup
}
trap cleanup EXIT
now_ms() { date +%s%3N; }
export HD_REGISTRY_FILE="$build/registry.tsv"
export HD_REGISTRY_INI="$work/registry.ini"
password=$(hd_new_password)
hd_install_demo "$build"/config/hdadmin "$work/install" "$HD_REGISTRY_INI" "$password"
db="$work/install/helpdesk.db"

mkfifo "$work/out"
"$build"/host/hdhost --address 127.0.0.1 --port 0 --workers 16 --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"

warm=8 tail=15
node bench/load_client.mjs --base "http://127.0.0.1:$port" --user TECH --password "$password" \
  --clients "$clients" --seconds "$((warm + hold + tail + 60))" --mix "${HD_BUSY_MIX:-save,page}" \
  --out "$work/requests.jsonl" &
load_pid=$!
for _ in $(seq 1 1200); do
  n=$(grep -c '"logon","status":303' "$work/requests.jsonl" 2>/dev/null) || n=0
  [ "$n" -ge "$clients" ] && break
  sleep 0.1
done
sleep "$warm"
# Another process holds the write lock: it prints once it has it.
mkfifo "$work/held"
python3 - "$db" "$hold" >"$work/held" <<'EOF' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
c.execute("BEGIN IMMEDIATE")
print("held", flush=True)
time.sleep(float(sys.argv[2]))
c.execute("ROLLBACK")
EOF
holder_pid=$!
read -r _ <"$work/held"
held_at=$(now_ms)
wait "$holder_pid"
holder_pid=""
freed_at=$(now_ms)
sleep "$tail"
kill "$load_pid"; wait "$load_pid" 2>/dev/null || true
kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""

sqlite3 "$db" "SELECT CALL_DESCRIPTION FROM LOGGED_CALLS WHERE CALL_DESCRIPTION LIKE 'load %'" >"$work/stored.txt"
echo "db_busy: $clients clients ($( echo "${HD_BUSY_MIX:-save,page}" )) through hdhost --workers 16 on SQLite;"
echo "another process held the write lock for ${hold} s"
node - "$work/requests.jsonl" "$work/stored.txt" "$held_at" "$freed_at" <<'EOF'
const fs = require('fs');
const [file, storedFile, heldAt, freedAt] = process.argv.slice(2);
const [held, freed] = [heldAt, freedAt].map(Number);
const lines = fs.readFileSync(file, 'utf8').trim().split('\n').map(JSON.parse);
for (const [name, from, to] of [['before', 0, held], ['held', held, freed], ['after', freed, Infinity]]) {
  const mine = lines.filter((l) => l.t0 >= from && l.t0 < to);
  const by = {};
  for (const l of mine) by[`${l.kind} ${l.outcome}`] = (by[`${l.kind} ${l.outcome}`] || 0) + 1;
  const waits = mine.map((l) => l.t1 - l.t0).sort((a, b) => a - b);
  const p50 = waits.length ? waits[Math.floor(waits.length / 2)] : 0;
  console.log(`${name.padEnd(7)} ${String(mine.length).padStart(6)} requests, p50 ${p50} ms, ` +
              `slowest ${waits.length ? waits[waits.length - 1] : 0} ms: ${JSON.stringify(by)}`);
}
const stored = new Set(fs.readFileSync(storedFile, 'utf8').split('\n').filter(Boolean));
const posted = lines.filter((l) => l.kind === 'save' && l.desc);
const failedButStored = posted.filter((l) => l.outcome !== 'ok' && stored.has(l.desc));
const ackedButMissing = posted.filter((l) => l.outcome === 'ok' && !stored.has(l.desc));
const unreachable = lines.filter((l) => l.outcome === 'unreachable');
const bad = lines.filter((l) => l.outcome === 'ended' || l.outcome === 'throttled' || (l.status >= 500 && l.status !== 503));
console.log(`answered "cannot be reached": ${unreachable.length}; sessions ended, throttled or server errors: ${bad.length}`);
console.log(`saves posted ${posted.length}, acknowledged ${posted.length - posted.filter((l) => l.outcome !== 'ok').length}, ` +
            `answered failed but stored ${failedButStored.length}, acknowledged but missing ${ackedButMissing.length}`);
if (unreachable.length || bad.length || failedButStored.length || ackedButMissing.length) process.exitCode = 1;
EOF
