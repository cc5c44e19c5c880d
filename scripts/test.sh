#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, starts a PostgreSQL server on loopback, and runs every
# test on both databases (the threaded suites under ThreadSanitizer too with
# HD_TEST_TSAN=1),
# then each fuzzer for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
build=${HD_BUILD_DIR:-$root/build-test}

# -O1 with line tables: what the sanitizers need, and quicker to build on small CI machines.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DHD_SANITIZE=ON -DHD_WERROR=ON -DHD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

pgdir=$(mktemp -d /tmp/hd-pg.XXXXXX)
port=${HD_TEST_PG_PORT:-54329}
trap 'bash scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
bash scripts/pg-test-server.sh start "$pgdir" "$port"
export HD_TEST_PG="DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=hd_test;UID=hd"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

ctest --test-dir "$build" -j "$jobs" --output-on-failure

# ThreadSanitizer over the suites that run threads: the automation runtime,
# the web host, key allocation and log writing.
# Not yet part of every run: GCC 12's ThreadSanitizer does not see the
# automation runtime's timed locks (pthread_mutex_clocklock) and reports
# their unlocks as errors.
if [ "${HD_TEST_TSAN:-0}" = 1 ]; then
  tsanbuild=${HD_TSAN_BUILD_DIR:-$root/build-tsan}
  cmake -S . -B "$tsanbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    -DHD_TSAN=ON -DHD_WERROR=ON -DHD_BENCH=OFF >/dev/null
  cmake --build "$tsanbuild" -j "$jobs" --target automation_runtime_test automation_component_test \
    automation_registry_test automation_builder_test host_http_test host_clients_test host_read_test \
    next_id_test config_files_test
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
    ctest --test-dir "$tsanbuild" -j "$jobs" --output-on-failure \
    -R '^automation\.|Host[A-Za-z]*\.|NextIdTest\.|NvLogfile\.'
fi

# Fuzzers need clang's libFuzzer; they run after the tests, a bounded time each.
fuzzbuild=${HD_FUZZ_BUILD_DIR:-$root/build-fuzz}
CXX=clang++ cmake -S . -B "$fuzzbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DHD_FUZZ=ON -DHD_TESTS=OFF -DHD_BENCH=OFF >/dev/null
fuzzers=$(cmake --build "$fuzzbuild" --target help | sed -n 's/^\.\.\. \(fuzz_[a-z_]*\).*/\1/p')
cmake --build "$fuzzbuild" -j "$jobs" --target $fuzzers
for f in "$fuzzbuild"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  mkdir -p "$fuzzbuild/corpus/$name"
  "$f" -max_total_time="${HD_FUZZ_SECONDS:-20}" -timeout=5 -rss_limit_mb=2048 \
    "$fuzzbuild/corpus/$name" "$root/fuzz/seeds/${name#fuzz_}" >"$fuzzbuild/$name.log" 2>&1 ||
    { tail -n 40 "$fuzzbuild/$name.log"; echo "fuzzer $name found a fault"; exit 1; }
  echo "$name: $(tail -n 1 "$fuzzbuild/$name.log")"
done
