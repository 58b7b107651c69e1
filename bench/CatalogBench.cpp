// Both start-up scans of a large classic avrdude.conf, against reading the
// same file's lines twice with a bare loop, in the same run. The scans may
// cost at most three times the bare reading.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "catalog/ConfScanner.h"

namespace {

constexpr int kPartCount = 300;
constexpr int kProgrammerCount = 60;
const char* const kBlockNames[] = {"eeprom", "flash", "signature", "calibration", "lock",
                                   "lockbits", "fuse", "efuse", "hfuse", "lfuse"};

std::string g_confPath;

// A classic catalog: a programmer section, then 300 parts of 10 memory
// blocks each, laid out as avrdude 5 wrote them.
std::string MakeClassicCatalog()
{
    std::string text = "# avrdude.conf for the catalog benchmark\n#\n# PROGRAMMER DEFINITIONS\n#\n\n";
    for (int i = 0; i < kProgrammerCount; ++i) {
        text += "programmer\n  id    = \"prog" + std::to_string(i) + "\";\n";
        text += "  desc  = \"Programmer number " + std::to_string(i) + "\";\n";
        text += "  type  = stk500;\n  reset = 5;\n;\n\n";
    }
    text += "#\n# PART DEFINITIONS\n#\n\n";
    const std::string dashes = "#------------------------------------------------------------\n";
    char hex[8];
    for (int i = 0; i < kPartCount; ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x", i % 256);
        text += dashes + "# ATbench" + std::to_string(i) + "\n" + dashes + "\n";
        text += "part\n    id               = \"b" + std::to_string(i) + "\";\n";
        text += "    desc             = \"ATbench" + std::to_string(i) + "\";\n";
        text += "    stk500_devcode   = 0x42;\n    chip_erase_delay = 9000;\n";
        text += std::string("    signature        = 0x1e 0x95 ") + hex + ";\n\n";
        for (const char* name : kBlockNames) {
            text += std::string("    memory \"") + name + "\"\n";
            text += "        size            = " + std::to_string(name[0] == 'f' && name[1] == 'l' ? 32768 : 1) + ";\n";
            text += "        read            = \"0101.0000--0000.0000--xxxx.xxxx--oooo.oooo\";\n";
            text += "      ;\n";
        }
        text += "  ;\n\n";
    }
    text += dashes;
    return text;
}

void BM_CatalogScans(benchmark::State& state)
{
    std::vector<std::string> programmers;
    std::vector<std::string> parts;
    for (auto _ : state) {
        velmora::PartList records;
        const int a = velmora::LoadCatalogSection(g_confPath, velmora::kProgrammerHeader,
                                                  std::string_view(velmora::kPartHeader), programmers, "programmer",
                                                  nullptr);
        const int b = velmora::LoadCatalogSection(g_confPath, velmora::kPartHeader, std::nullopt, parts, "part",
                                                  &records);
        if (a != kProgrammerCount || b != kPartCount)
            state.SkipWithError("unexpected item counts");
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_CatalogScans)->Unit(benchmark::kMicrosecond);

// Two passes of fgets over the file, touching every line.
void BM_BareLineLoopTwice(benchmark::State& state)
{
    char line[2000];
    for (auto _ : state) {
        std::size_t total = 0;
        for (int pass = 0; pass < 2; ++pass) {
            std::FILE* file = std::fopen(g_confPath.c_str(), "rb");
            while (std::fgets(line, sizeof line, file) != nullptr)
                total += static_cast<unsigned char>(line[0]);
            std::fclose(file);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareLineLoopTwice)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string text = MakeClassicCatalog();
    g_confPath = (std::filesystem::temp_directory_path() /
                  ("velmora-catalog-bench-" + std::to_string(::getpid()) + ".conf"))
                     .string();
    std::ofstream(g_confPath, std::ios::binary) << text;
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    std::printf("catalog: %zu lines, %zu bytes, %d parts, %d programmers\n", lines, text.size(), kPartCount,
                kProgrammerCount);

    velmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove(g_confPath);

    if (const auto ratio = reporter.Ratio("BM_CatalogScans", "BM_BareLineLoopTwice"))
        std::printf("both scans / bare loop twice = %.2f (target at most 3)\n", *ratio);
    return 0;
}
