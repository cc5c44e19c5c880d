#!/usr/bin/env bash
# Builds the suites that run threads with ThreadSanitizer and runs them: the
# automation runtime, the web host, key allocation, log writing, the
# sets of calls and the fold of the kept counts. Only
# their targets are built, to keep the stage short. scripts/test.sh runs it
# after the main suite (HD_TEST_TSAN=0 leaves it out); run alone, it needs
# HD_TEST_PG naming a running PostgreSQL test server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=${HD_TSAN_BUILD_DIR:-$root/build-tsan}
# ccache when installed; an empty launcher otherwise, so that a tree once
# configured with it still builds without it.
launcher=$(command -v ccache || true)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DHD_TSAN=ON -DHD_WERROR=ON -DHD_BENCH=OFF "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" >/dev/null
cmake --build "$build" -j "$jobs" --target threaded_suites
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
ctest --test-dir "$build" -j "$jobs" --output-on-failure -R '^automation\.|Host[A-Za-z]*\.|NextIdTest\.|NvLogfile\.|CallSetsThreads\.|CountFold\.'
