// A full 256 KiB Flash image loaded and saved as Intel HEX (with its type 04
// records) and loaded as raw bytes, each against only reading or writing the
// same file's bytes in the same run. Loads include FillGrid. Before the
// benchmarks, the resident set is measured around showing the full image in
// the grid and reading every cell text once.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/ImageFiles.h"
#include "buffers/MemoryBuffer.h"

namespace {

// Seams that do nothing: the benchmark measures the file work alone.
class QuietView : public velmora::StatusSurface, public velmora::Dialogs, public velmora::EventLoop {
public:
    void SetIndicatorFill(velmora::IndicatorColour colour) override { fill_ = colour; }
    velmora::IndicatorColour IndicatorFill() const override { return fill_; }
    void SetIndicatorOutline(velmora::OutlineStyle) override {}
    void Repaint() override {}
    void SetCaption(const std::string&) override {}
    std::string Caption() const override { return {}; }
    void ClearLog() override {}
    void AppendLogLine(const std::string&) override {}
    void AppendLogText(const std::string&) override {}
    std::string LogText() const override { return {}; }
    void ShowMessage(const std::string& text) override { ++messages; std::fprintf(stderr, "message: %s\n", text.c_str()); }
    bool AskYesNo(const std::string&) override { return false; }
    void ShowOkCancel(const std::string&, const std::string&) override {}
    std::optional<std::string> ChooseFile(const std::string&, const std::string&, const std::string&,
                                          const std::string&) override
    {
        return std::nullopt;
    }
    void ProcessEvents() override { ++events; }
    void Pause(int) override {}

    int messages = 0;
    long events = 0;

private:
    velmora::IndicatorColour fill_ = velmora::IndicatorColour::ButtonFace;
};

QuietView g_view;
velmora::ImageFiles g_files(g_view, g_view, g_view);
velmora::GridModel g_flashGrid(velmora::kFlashGridInitialRows);
velmora::GridModel g_eepromGrid(velmora::kEepromGridInitialRows);
std::vector<std::uint8_t> g_image;
std::string g_hexPath;
std::string g_rawPath;
std::string g_savePath;
std::string g_writeBaselinePath;
std::vector<char> g_hexText;

std::vector<char> ReadWhole(const std::string& path)
{
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

void PutImage()
{
    std::copy(g_image.begin(), g_image.end(), velmora::FlashBuffer.bytes);
    velmora::FlashBuffer.loadedLength = static_cast<std::int32_t>(g_image.size());
}

void BM_HexLoad(benchmark::State& state)
{
    for (auto _ : state) {
        const std::int32_t n = g_files.LoadImageFile(g_hexPath, velmora::FlashBuffer);
        if (n != velmora::kFlashCapacity)
            state.SkipWithError("HEX load did not give the full image");
        velmora::FlashBuffer.loadedLength = n;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_hexText.size()));
}
BENCHMARK(BM_HexLoad)->Unit(benchmark::kMicrosecond);

// Open, read the whole file into memory, close.
void BM_HexFileRead(benchmark::State& state)
{
    std::vector<char> bytes(g_hexText.size());
    for (auto _ : state) {
        std::FILE* file = std::fopen(g_hexPath.c_str(), "rb");
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_hexText.size()));
}
BENCHMARK(BM_HexFileRead)->Unit(benchmark::kMicrosecond);

void BM_HexSave(benchmark::State& state)
{
    PutImage();
    for (auto _ : state) {
        if (!g_files.SaveImageFile(g_savePath, velmora::FlashBuffer))
            state.SkipWithError("HEX save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_hexText.size()));
}
BENCHMARK(BM_HexSave)->Unit(benchmark::kMicrosecond);

// Create (replacing the old file), write the same HEX text, close.
void BM_HexFileWrite(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* file = std::fopen(g_writeBaselinePath.c_str(), "wb");
        const std::size_t put = std::fwrite(g_hexText.data(), 1, g_hexText.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(put);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_hexText.size()));
}
BENCHMARK(BM_HexFileWrite)->Unit(benchmark::kMicrosecond);

void BM_RawLoad(benchmark::State& state)
{
    for (auto _ : state) {
        const std::int32_t n = g_files.LoadImageFile(g_rawPath, velmora::FlashBuffer);
        if (n != velmora::kFlashCapacity)
            state.SkipWithError("raw load did not give the full image");
        velmora::FlashBuffer.loadedLength = n;
    }
    state.SetBytesProcessed(state.iterations() * velmora::kFlashCapacity);
}
BENCHMARK(BM_RawLoad)->Unit(benchmark::kMicrosecond);

void BM_RawFileRead(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(velmora::kFlashCapacity));
    for (auto _ : state) {
        std::FILE* file = std::fopen(g_rawPath.c_str(), "rb");
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * velmora::kFlashCapacity);
}
BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMicrosecond);

// For reference: the grid alone, and what a view pays to read every text.
void BM_FillGridFull(benchmark::State& state)
{
    PutImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::FillGrid(velmora::FlashBuffer, velmora::kFlashCapacity));
}
BENCHMARK(BM_FillGridFull)->Unit(benchmark::kMicrosecond);

void BM_ReadEveryCell(benchmark::State& state)
{
    PutImage();
    velmora::FlashBuffer.loadedLength = velmora::FillGrid(velmora::FlashBuffer, velmora::kFlashCapacity);
    for (auto _ : state) {
        std::size_t total = 0;
        for (int row = 0; row < g_flashGrid.RowCount(); ++row) {
            for (int column = 0; column < g_flashGrid.ColCount(); ++column)
                total += g_flashGrid.Cell(column, row).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadEveryCell)->Unit(benchmark::kMicrosecond);

// Resident set in bytes, from the second field of /proc/self/statm.
long ResidentBytes()
{
    long size = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * ::sysconf(_SC_PAGESIZE);
}

void MeasureGridMemory()
{
    const long atStart = ResidentBytes();
    PutImage();  // the array's pages become resident here, not in the grid
    const long emptyGrid = ResidentBytes();
    velmora::FlashBuffer.loadedLength = velmora::FillGrid(velmora::FlashBuffer, velmora::kFlashCapacity);
    std::size_t total = 0;
    for (int row = 0; row < g_flashGrid.RowCount(); ++row) {
        for (int column = 0; column < g_flashGrid.ColCount(); ++column)
            total += g_flashGrid.Cell(column, row).size();
    }
    const long fullGrid = ResidentBytes();
    std::printf("memory (resident set from /proc/self/statm):\n");
    std::printf("  at start %.2f MB; with the image in FlashBuffer and the grid empty %.2f MB\n", atStart / 1e6,
                emptyGrid / 1e6);
    std::printf("  after FillGrid of %d rows and reading all %zu characters of every cell once %.2f MB\n",
                g_flashGrid.RowCount() - 1, total, fullGrid / 1e6);
    std::printf("  the full grid costs %.3f MB (target within 20 MB)\n", (fullGrid - emptyGrid) / 1e6);
}

void PrintRatio(const velmora::bench::RatioReporter& reporter, const char* what, const char* measured,
                const char* baseline, double target)
{
    if (const auto ratio = reporter.Ratio(measured, baseline))
        std::printf("%s: %s / %s = %.2f (target at most %.0f)\n", what, measured, baseline, *ratio, target);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    velmora::SetUpBuffers(g_flashGrid, g_eepromGrid);
    std::mt19937 random(2012);
    g_image.resize(static_cast<std::size_t>(velmora::kFlashCapacity));
    for (auto& b : g_image)
        b = static_cast<std::uint8_t>(random());
    g_image.back() = 0x00;  // nothing trimmed: the whole image is written
    MeasureGridMemory();

    const auto folder = std::filesystem::temp_directory_path();
    const std::string stem = "velmora-buffers-bench-" + std::to_string(::getpid());
    g_hexPath = (folder / (stem + ".hex")).string();
    g_rawPath = (folder / (stem + ".bin")).string();
    g_savePath = (folder / (stem + "-save.hex")).string();
    g_writeBaselinePath = (folder / (stem + "-write.hex")).string();
    PutImage();
    if (!g_files.SaveImageFile(g_hexPath, velmora::FlashBuffer) || !g_files.SaveImageFile(g_rawPath, velmora::FlashBuffer))
        return 1;
    g_hexText = ReadWhole(g_hexPath);
    std::printf("image: %d bytes; HEX file %zu bytes\n", velmora::kFlashCapacity, g_hexText.size());

    velmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& path : {g_hexPath, g_rawPath, g_savePath, g_writeBaselinePath})
        std::filesystem::remove(path);

    PrintRatio(reporter, "HEX load with FillGrid", "BM_HexLoad", "BM_HexFileRead", 4);
    PrintRatio(reporter, "HEX save", "BM_HexSave", "BM_HexFileWrite", 4);
    PrintRatio(reporter, "raw load with FillGrid", "BM_RawLoad", "BM_RawFileRead", 2);
    return g_view.messages == 0 ? 0 : 1;
}
