#!/usr/bin/env bash
# The database server goes away under load and comes back. A PostgreSQL
# server of the script's own (a free port, a temporary folder) serves a demo
# install; 32 browser-like clients (bench/load_client.mjs) view pages, log on
# and save new calls through hdhost while the script
#   1. stops the server (fast shutdown) for HD_OUTAGE_SECONDS (default 10),
#   2. starts it again and lets the load run on,
#   3. pauses every server process (SIGSTOP) for 8 s with a statement time
#      limit of 3 s, then lets it go on.
# Reports the outcomes in each phase, how long after the server accepted
# connections again the first page, logon and save succeeded, the longest
# wait on the paused server, and checks that no session ended, nobody was
# throttled and every acknowledged save is in the database with the key
# counter not behind it.
#
#   bench/db_outage.sh   HD_OUTAGE_SECONDS (default 10), HD_OUTAGE_CLIENTS (default 32),
#                        HD_OUTAGE_MIX (default page,logon,page,save: each client's
#                        requests in turn), HD_LOAD_BUILD (default build-bench),
#                        HD_BENCH_SKIP_BUILD=1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
hd_name=db_outage
# shellcheck source=bench/lib_host.sh
. bench/lib_host.sh
outage=${HD_OUTAGE_SECONDS:-10}
clients=${HD_OUTAGE_CLIENTS:-32}
build=$(realpath -m "${HD_LOAD_BUILD:-build-bench}")
hd_build_host "$build"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

work=$(mktemp -d /tmp/hd-outage.XXXXXX)
chmod 755 "$work"  # the server runs as postgres when the script runs as root
host_pid=""
pg_pids=""
cleanup() {
  # shellcheck disable=SC2086
  [ -n "$pg_pids" ] && kill -CONT $pg_pids 2>/dev/null
  bash scripts/pg-test-server.sh stop "$work/pg" || true
  if [ -n "${HD_BENCH_KEEP:-}" ]; then
    mkdir -p "$HD_BENCH_KEEP" && cp -r "$work"/*.log "$work"/*.jsonl "$work"/events "$work/install" "$HD_BENCH_KEEP"/ 2>/dev/null || true
  fi
  hd_cleanup
}
trap cleanup EXIT
now_ms() { date +%s%3N; }
pg_port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
  console.log(s.address().port); s.close(); })')
bash scripts/pg-test-server.sh start "$work/pg" "$pg_port"
psql_q() { "$bin/psql" -h 127.0.0.1 -p "$pg_port" -U hd -d hd_test -qtAc "$1"; }

export HD_REGISTRY_FILE="$build/registry.tsv"
export HD_REGISTRY_INI="$work/registry.ini"
password=$(hd_new_password)
hd_install_demo "$build"/config/hdadmin "$work/install" "$HD_REGISTRY_INI" "$password" \
  --connect "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$pg_port;Database=hd_test;UID=hd"
sed -i 's/^\[Database1\]$/[Database1]\nStatementTimeout=3/' "$work/install/tressa.ini"

mkfifo "$work/out"
"$build"/host/hdhost --address 127.0.0.1 --port 0 --workers 16 --env "$work/install/helpdesk.env" \
  >"$work/out" 2>"$work/host.log" &
host_pid=$!
hd_await_port "$work/out" "$work/host.log"

warm=8 after=10 pause=8 tail=8
total=$((warm + outage + after + pause + tail + 5))
node bench/load_client.mjs --base "http://127.0.0.1:$port" --user TECH --password "$password" \
  --clients "$clients" --seconds "$((total + 120))" --mix "${HD_OUTAGE_MIX:-page,logon,page,save}" \
  --out "$work/requests.jsonl" &
load_pid=$!
# The timeline starts once every client has logged on (a burst of password
# hashes is another matter).
for _ in $(seq 1 1200); do
  n=$(grep -c '"logon","status":303' "$work/requests.jsonl" 2>/dev/null) || n=0
  [ "$n" -ge "$clients" ] && break
  sleep 0.1
done
sleep "$warm"
stop_at=$(now_ms)
bash scripts/pg-test-server.sh stop "$work/pg"
sleep "$outage"
bash scripts/pg-test-server.sh start "$work/pg" "$pg_port"  # returns once the server accepts
back_at=$(now_ms)
sleep "$after"
pm=$(head -n 1 "$work/pg/postmaster.pid")
pg_pids="$pm $(pgrep -P "$pm" | tr '\n' ' ')"
pause_at=$(now_ms)
# shellcheck disable=SC2086
kill -STOP $pg_pids
sleep "$pause"
# shellcheck disable=SC2086
kill -CONT $pg_pids
pg_pids=""
resume_at=$(now_ms)
echo "$stop_at $back_at $pause_at $resume_at" >"$work/events"
sleep "$tail"
kill "$load_pid"; wait "$load_pid" 2>/dev/null || true

psql_q "SELECT call_no FROM logged_calls" >"$work/calls.txt"
counter=$(psql_q "SELECT next_id FROM next_id WHERE table_name = 'logged_calls' AND column_name = 'call_no'")
highest=$(psql_q "SELECT COALESCE(MAX(call_no), 0) FROM logged_calls")

echo "db_outage: $clients clients (pages, logons, saves) through hdhost --workers 16 on PostgreSQL;"
echo "server stopped for ${outage} s, then paused for ${pause} s with a 3 s statement limit"
node - "$work/requests.jsonl" "$work/calls.txt" "$stop_at" "$back_at" "$pause_at" "$resume_at" \
  "$counter" "$highest" <<'EOF'
const fs = require('fs');
const [file, callsFile, stopAt, backAt, pauseAt, resumeAt, counter, highest] = process.argv.slice(2);
const [stop, back, pause, resume] = [stopAt, backAt, pauseAt, resumeAt].map(Number);
const lines = fs.readFileSync(file, 'utf8').trim().split('\n').map(JSON.parse);
const phases = [['before', 0, stop], ['server stopped', stop, back], ['back', back, pause],
                ['paused', pause, resume], ['resumed', resume, Infinity]];
for (const [name, from, to] of phases) {
  const mine = lines.filter((l) => l.t0 >= from && l.t0 < to);
  const by = {};
  for (const l of mine) by[`${l.kind} ${l.outcome}`] = (by[`${l.kind} ${l.outcome}`] || 0) + 1;
  const waits = mine.map((l) => l.t1 - l.t0).sort((a, b) => a - b);
  const p50 = waits.length ? waits[Math.floor(waits.length / 2)] : 0;
  const slowest = waits.length ? waits[waits.length - 1] : 0;
  console.log(`${name.padEnd(15)} ${String(mine.length).padStart(6)} requests, p50 ${p50} ms, slowest ${slowest} ms: ` +
              JSON.stringify(by));
}
const first = (kind, from) => {
  const ok = lines.filter((l) => l.kind === kind && l.outcome === 'ok' && l.t1 >= from).sort((a, b) => a.t1 - b.t1);
  return ok.length ? `${ok[0].t1 - from} ms` : 'never';
};
console.log(`after the server accepted again: first page ${first('page', back)}, ` +
            `first logon ${first('logon', back)}, first save ${first('save', back)}`);
const late = lines.filter((l) => l.t0 >= back + 1000 && l.t1 < pause && l.outcome !== 'ok');
console.log(`requests started from 1 s after its return and done before the pause that failed: ${late.length}` +
            late.slice(0, 8).map((l) => ` [${l.kind} ${l.outcome} ${l.status} at +${l.t0 - back}..+${l.t1 - back} ms]`).join(''));
console.log(`after the pause: first page ${first('page', resume)}, first logon ${first('logon', resume)}`);
const bad = lines.filter((l) => l.outcome === 'ended' || l.outcome === 'throttled' || l.status >= 500 && l.status !== 503);
console.log(`sessions ended, logons throttled or server errors: ${bad.length}`);
const stored = new Set(fs.readFileSync(callsFile, 'utf8').trim().split('\n').map(Number));
const acked = lines.filter((l) => l.call).map((l) => l.call);
const lost = acked.filter((c) => !stored.has(c));
console.log(`saves acknowledged ${acked.length}, missing from the database ${lost.length}; ` +
            `key counter ${counter}, highest call ${highest}${+counter >= +highest ? '' : ' (BEHIND)'}`);
if (bad.length || lost.length || +counter < +highest || late.length) process.exitCode = 1;
EOF
