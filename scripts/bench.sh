#!/usr/bin/env bash
# Builds an optimised tree and runs the engine benchmark on SQLite and on a
# throwaway PostgreSQL server on loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target hd_bench
pgdir=$(mktemp -d /tmp/hd-pg.XXXXXX)
port=${HD_BENCH_PG_PORT:-54339}
trap 'bash scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
bash scripts/pg-test-server.sh start "$pgdir" "$port"
export HD_TEST_PG="DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=hd_test;UID=hd"
build-bench/bench/hd_bench "$@"
