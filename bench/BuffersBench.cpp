// A full 256 KiB Flash image loaded as Intel HEX as the toolchains write it
// (avr-objcopy: 16-byte records, segment addresses, CR LF; srec_cat: 32-byte
// records, linear addresses, LF; the first also line by line, as a processor
// without AVX2 reads it), saved as Intel HEX and loaded as raw
// bytes, each against only reading or writing the same file's bytes in the
// same run: fopen, fread, fclose for a load; for a save, delete, create,
// write and close, as the save does. Loads include FillGrid. Before the
// benchmarks, the resident set is measured around showing the full image in
// the grid and reading every cell text once.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "buffers/GridModel.h"
#include "buffers/HexDecode.h"
#include "buffers/HexGrid.h"
#include "buffers/ImageFiles.h"
#include "buffers/MemoryBuffer.h"
#include "seams/Silent.h"
#include "tests/support/HexRecords.h"

namespace {

// Seams that do nothing but count the messages: the benchmark measures the
// file work alone, and a message means a load or save went wrong.
class QuietView : public velmora::SilentStatus, public velmora::SilentDialogs, public velmora::SilentEvents {
public:
    void ShowMessage(const std::string& text) override { ++messages; std::fprintf(stderr, "message: %s\n", text.c_str()); }

    int messages = 0;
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

// A HEX file as one of the tools writes it.
struct HexFile {
    std::string path;
    std::vector<char> text;
};
HexFile g_objcopy;  // 16-byte records
HexFile g_srecCat;  // 32-byte records

std::string RecordText(int type, int address, const std::uint8_t* data, int count, const char* ending)
{
    return velmora::testing::HexRecord(type, address, std::vector<std::uint8_t>(data, data + count), ending);
}

// avr-objcopy -O ihex: 16 bytes a record, an extended segment address at
// each further 64 KiB (BFD keeps to those below 1 MiB), CR LF.
std::string ObjcopyText(const std::vector<std::uint8_t>& image)
{
    std::string text;
    for (std::size_t address = 0; address < image.size(); address += 16) {
        if (address > 0 && address % 0x10000 == 0) {
            const std::uint8_t segment[2] = {static_cast<std::uint8_t>(address >> 12), 0x00};
            text += RecordText(0x02, 0, segment, 2, "\r\n");
        }
        text += RecordText(0x00, static_cast<int>(address & 0xFFFF), image.data() + address, 16, "\r\n");
    }
    return text + ":00000001FF\r\n";
}

// srec_cat -o file.hex -intel: a linear address first and at each further
// 64 KiB, 32 bytes a record, LF.
std::string SrecCatText(const std::vector<std::uint8_t>& image)
{
    std::string text;
    for (std::size_t address = 0; address < image.size(); address += 32) {
        if (address % 0x10000 == 0) {
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(address >> 24),
                                           static_cast<std::uint8_t>(address >> 16)};
            text += RecordText(0x04, 0, upper, 2, "\n");
        }
        text += RecordText(0x00, static_cast<int>(address & 0xFFFF), image.data() + address, 32, "\n");
    }
    return text + ":00000001FF\n";
}

void LoadHex(benchmark::State& state, const HexFile& file)
{
    for (auto _ : state) {
        const std::int32_t n = g_files.LoadImageFile(file.path, velmora::FlashBuffer);
        if (n != velmora::kFlashCapacity)
            state.SkipWithError("HEX load did not give the full image");
        velmora::FlashBuffer.loadedLength = n;
    }
    if (!std::equal(g_image.begin(), g_image.end(), velmora::FlashBuffer.bytes))
        state.SkipWithError("HEX load gave other bytes");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.text.size()));
}

// Open, read the whole file into memory, close. The memory is aligned as
// the reader's buffer is: the kernel's copy is many times slower into memory
// a few bytes past a page's start, where a large block from malloc may lie.
void ReadFile(benchmark::State& state, const HexFile& file)
{
    std::vector<char> block(file.text.size() + 64);
    char* const bytes = block.data() + (64 - reinterpret_cast<std::uintptr_t>(block.data()) % 64) % 64;
    for (auto _ : state) {
        std::FILE* stream = std::fopen(file.path.c_str(), "rb");
        const std::size_t got = std::fread(bytes, 1, file.text.size(), stream);
        std::fclose(stream);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.text.size()));
}

void BM_HexLoad16(benchmark::State& state) { LoadHex(state, g_objcopy); }
BENCHMARK(BM_HexLoad16)->Unit(benchmark::kMicrosecond);
// The same load as a processor without AVX2 makes it: line by line.
void BM_HexLoad16LineByLine(benchmark::State& state)
{
    const velmora::HexDecoder best = velmora::SelectedHexDecoder();
    velmora::SelectHexDecoder(velmora::HexDecoder::Exact);
    LoadHex(state, g_objcopy);
    velmora::SelectHexDecoder(best);
}
BENCHMARK(BM_HexLoad16LineByLine)->Unit(benchmark::kMicrosecond);
void BM_HexFileRead16(benchmark::State& state) { ReadFile(state, g_objcopy); }
BENCHMARK(BM_HexFileRead16)->Unit(benchmark::kMicrosecond);
void BM_HexLoad32(benchmark::State& state) { LoadHex(state, g_srecCat); }
BENCHMARK(BM_HexLoad32)->Unit(benchmark::kMicrosecond);
void BM_HexFileRead32(benchmark::State& state) { ReadFile(state, g_srecCat); }
BENCHMARK(BM_HexFileRead32)->Unit(benchmark::kMicrosecond);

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

// What the save does to the file system with the text it writes: delete the
// old file, create a new one, write the bytes, close.
void BM_HexFileWrite(benchmark::State& state)
{
    for (auto _ : state) {
        ::unlink(g_writeBaselinePath.c_str());
        const int fd = ::open(g_writeBaselinePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const ssize_t put = ::write(fd, g_hexText.data(), g_hexText.size());
        ::close(fd);
        if (put != static_cast<ssize_t>(g_hexText.size()))
            state.SkipWithError("bare write failed");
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
        std::printf("%s: %s / %s = %.2f (target at most %.1f)\n", what, measured, baseline, *ratio, target);
}

HexFile WriteHexFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return {path, std::vector<char>(text.begin(), text.end())};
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
    g_objcopy = WriteHexFile((folder / (stem + "-objcopy.hex")).string(), ObjcopyText(g_image));
    g_srecCat = WriteHexFile((folder / (stem + "-srec_cat.hex")).string(), SrecCatText(g_image));
    std::printf("image: %d bytes; HEX files: 16-byte records %zu bytes, 32-byte records %zu bytes, as saved %zu bytes\n",
                velmora::kFlashCapacity, g_objcopy.text.size(), g_srecCat.text.size(), g_hexText.size());

    velmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& path : {g_hexPath, g_rawPath, g_savePath, g_writeBaselinePath, g_objcopy.path, g_srecCat.path})
        std::filesystem::remove(path);

    PrintRatio(reporter, "HEX load with FillGrid, 16-byte records", "BM_HexLoad16", "BM_HexFileRead16", 2.5);
    PrintRatio(reporter, "HEX load with FillGrid, 32-byte records", "BM_HexLoad32", "BM_HexFileRead32", 2);
    PrintRatio(reporter, "HEX save", "BM_HexSave", "BM_HexFileWrite", 2);
    PrintRatio(reporter, "raw load with FillGrid", "BM_RawLoad", "BM_RawFileRead", 2);
    return g_view.messages == 0 ? 0 : 1;
}
