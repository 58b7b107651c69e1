// Both start-up scans of avrdude.conf, each against reading the same file's
// lines twice with a bare loop, in the same run: a large classic file made
// here, and Debian's /etc/avrdude.conf in today's layout (when installed).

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
const std::string kDebianConf = "/etc/avrdude.conf";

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

// Both scans as the start-up makes them; false when the counts are not the
// expected ones (-1 takes any count).
bool ScanBoth(const std::string& path, int programmerCount, int partCount)
{
    std::vector<std::string> programmers;
    std::vector<std::string> parts;
    velmora::PartList records;
    const int a = velmora::LoadCatalogSection(path, velmora::kProgrammerHeader, std::string_view(velmora::kPartHeader),
                                              programmers, "programmer", nullptr);
    const int b = velmora::LoadCatalogSection(path, velmora::kPartHeader, std::nullopt, parts, "part", &records);
    benchmark::DoNotOptimize(records.data());
    return a >= 0 && b >= 0 && (programmerCount < 0 || a == programmerCount) && (partCount < 0 || b == partCount);
}

// Two passes of fgets over the file, touching every line.
void BareLinesTwice(benchmark::State& state, const std::string& path)
{
    char line[2000];
    for (auto _ : state) {
        std::size_t total = 0;
        for (int pass = 0; pass < 2; ++pass) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            while (std::fgets(line, sizeof line, file) != nullptr)
                total += static_cast<unsigned char>(line[0]);
            std::fclose(file);
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_CatalogScans(benchmark::State& state)
{
    for (auto _ : state) {
        if (!ScanBoth(g_confPath, kProgrammerCount, kPartCount))
            state.SkipWithError("unexpected item counts");
    }
}
BENCHMARK(BM_CatalogScans)->Unit(benchmark::kMicrosecond);

void BM_BareLineLoopTwice(benchmark::State& state) { BareLinesTwice(state, g_confPath); }
BENCHMARK(BM_BareLineLoopTwice)->Unit(benchmark::kMicrosecond);

void BM_DebianCatalogScans(benchmark::State& state)
{
    if (!std::filesystem::exists(kDebianConf)) {
        state.SkipWithError("no /etc/avrdude.conf here");
        return;
    }
    for (auto _ : state) {
        if (!ScanBoth(kDebianConf, -1, -1))
            state.SkipWithError("the scan failed");
    }
}
BENCHMARK(BM_DebianCatalogScans)->Unit(benchmark::kMicrosecond);

void BM_DebianBareLineLoopTwice(benchmark::State& state)
{
    if (!std::filesystem::exists(kDebianConf)) {
        state.SkipWithError("no /etc/avrdude.conf here");
        return;
    }
    BareLinesTwice(state, kDebianConf);
}
BENCHMARK(BM_DebianBareLineLoopTwice)->Unit(benchmark::kMicrosecond);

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
        std::printf("classic layout, both scans: BM_CatalogScans / BM_BareLineLoopTwice = %.2f (target at most 1.2)\n",
                    *ratio);
    if (const auto ratio = reporter.Ratio("BM_DebianCatalogScans", "BM_DebianBareLineLoopTwice"))
        std::printf("today's layout (%s), both scans: BM_DebianCatalogScans / BM_DebianBareLineLoopTwice = %.2f "
                    "(target at most 2.0)\n",
                    kDebianConf.c_str(), *ratio);
    return 0;
}
