#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, starts a PostgreSQL server on loopback, and runs every
# test on both databases, then the threaded suites under ThreadSanitizer
# (HD_TEST_TSAN=0 leaves them out), then each fuzzer for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
build=${HD_BUILD_DIR:-$root/build-test}
# ccache when installed; an empty launcher otherwise, so that a tree once
# configured with it still builds without it.
launcher=$(command -v ccache || true)

# clang: about half GCC's compile time under AddressSanitizer; GCC builds the
# ThreadSanitizer stage, so both compilers' warnings fail the run.
# -O1 with line tables: what the sanitizers need, and quicker to build on small CI machines.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DHD_SANITIZE=ON -DHD_WERROR=ON -DHD_BENCH=OFF "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" >/dev/null
cmake --build "$build" -j "$jobs"

pgdir=$(mktemp -d /tmp/hd-pg.XXXXXX)
port=${HD_TEST_PG_PORT:-54329}
trap 'bash scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
bash scripts/pg-test-server.sh start "$pgdir" "$port"
export HD_TEST_PG="DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=hd_test;UID=hd"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Twice as many tests as cores: a test waits on the database server, the web
# host or the browser for part of its time.
ctest --test-dir "$build" -j "$((jobs * 2))" --output-on-failure 2>&1 | tee "$build/ctest.log"

# ThreadSanitizer over the suites that run threads (scripts/tsan-test.sh).
if [ "${HD_TEST_TSAN:-1}" != 0 ]; then
  bash scripts/tsan-test.sh
fi

# Fuzzers need clang's libFuzzer; they run after the tests, a bounded time each.
fuzzbuild=${HD_FUZZ_BUILD_DIR:-$root/build-fuzz}
CXX=clang++ cmake -S . -B "$fuzzbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DHD_FUZZ=ON -DHD_TESTS=OFF -DHD_BENCH=OFF "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" >/dev/null
fuzzers=$(cmake --build "$fuzzbuild" --target help | sed -n 's/^\.\.\. \(fuzz_[a-z_]*\).*/\1/p')
cmake --build "$fuzzbuild" -j "$jobs" --target $fuzzers
# Each fuzzer runs single-threaded: as many at once as there are cores.
fuzz_one() {
  local f=$1 name
  name=$(basename "$f")
  mkdir -p "$fuzzbuild/corpus/$name"
  if "$f" -max_total_time="${HD_FUZZ_SECONDS:-20}" -timeout=5 -rss_limit_mb=2048 \
      "$fuzzbuild/corpus/$name" "$root/fuzz/seeds/${name#fuzz_}" >"$fuzzbuild/$name.log" 2>&1; then
    echo "$name: $(tail -n 1 "$fuzzbuild/$name.log")"
  else
    tail -n 40 "$fuzzbuild/$name.log"
    echo "fuzzer $name found a fault"
    return 1
  fi
}
export -f fuzz_one
export fuzzbuild root
for f in "$fuzzbuild"/fuzz/fuzz_*; do
  if [ -f "$f" ] && [ -x "$f" ]; then echo "$f"; fi
done | xargs -r -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {} ||
  { echo "fuzzing failed"; exit 1; }
