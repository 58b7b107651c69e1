// The failure hints of a failed run's log, from 16 KiB to 8 MiB of verbose
// lines that each open a text the hints look for ("writing ..."), against
// one search through the same log. The hints read a long log's two ends
// only, so their time grows with the log up to that bound and then stays.

#include <string>

#include <benchmark/benchmark.h>

#include "tool/FailureHints.h"

namespace {

std::string FailedLog(std::size_t size)
{
    const std::string line = "avrdude: writing 1 byte of flash, page 0x0000 of the buffer, nothing after it\n";
    std::string log = "#1: Write Flash to chip...\navrdude.exe -c usbasp -P usb -p m8 -U flash:w:velmora1.tmp:r\n";
    while (log.size() < size)
        log += line;
    return log + "avrdude: writing 1 byte lfuse ...\navrdude error: verification mismatch\n";
}

void BM_HintsOfAFailedLog(benchmark::State& state)
{
    const std::string log = FailedLog(static_cast<std::size_t>(state.range(0)));
    const velmora::FailureContext context;
    for (auto _ : state) {
        const std::vector<std::string> hints = velmora::FailureHints(log, context);
        if (hints.empty())
            state.SkipWithError("no hint");
        benchmark::DoNotOptimize(hints.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HintsOfAFailedLog)->RangeMultiplier(8)->Range(16 << 10, 8 << 20)->Unit(benchmark::kMicrosecond);

// Baseline: one search through the whole log for a text it does not hold.
void BM_OneSearchThroughTheLog(benchmark::State& state)
{
    const std::string log = FailedLog(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(log.data());
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(log.find("Permission denied"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OneSearchThroughTheLog)->RangeMultiplier(8)->Range(16 << 10, 8 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
