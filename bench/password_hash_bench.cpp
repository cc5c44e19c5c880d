// One stored password's hash and one check of a typed password against it,
// at the install's default cost (argon2id, 19 MiB, 2 passes): the work of
// every logon, which bounds a logon thread's rate (docs/benchmarks.md,
// "Logon"). Single-threaded, real time: run it on a quiet core.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "config/password.h"

namespace {

void BM_PasswordHash(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<std::string> stored = config::password_hash("a-password-1", config::HashCost{});
        if (!stored) state.SkipWithError("the hash could not be made");
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_PasswordHash)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasswordCheck(benchmark::State& state) {
    const std::optional<std::string> stored = config::password_hash("a-password-1", config::HashCost{});
    if (!stored) state.SkipWithError("the hash could not be made");
    for (auto _ : state) {
        if (!stored) break;
        const bool matches = config::password_verify("a-password-1", *stored);
        if (!matches) state.SkipWithError("the password does not match its own hash");
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
