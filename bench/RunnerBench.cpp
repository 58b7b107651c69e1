// One run whose tool has written a 5 MB log (a -vvvv run) and ended, from
// the start to its verdict, against only reading the same file's bytes: the
// runner reads the log once, a block at a time, and judges only what is new.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "seams/MainControls.h"
#include "seams/Silent.h"
#include "tool/Runner.h"

namespace {

std::string FiveMegabyteLog()
{
    const std::string line = "avrdude: Send: . [1b] . [01] . [00] . [01] . [0e] . [01] . [14] ... " + std::string(30, 'v') + "\n";
    std::string log;
    while (log.size() < 5u * 1000 * 1000)
        log += line;
    return log + "\navrdude done.  Thank you.\n\n";
}

const std::string g_log = FiveMegabyteLog();

// Seams that keep the memo's text only by its size: the benchmark measures
// the runner's reading and judging.
class QuietWindow : public velmora::MainControls,
                    public velmora::SilentStatus,
                    public velmora::SilentDialogs,
                    public velmora::SilentEvents {
public:
    void SetComboItems(velmora::Combo, const std::vector<std::string>&) override {}
    int ComboCount(velmora::Combo) const override { return 0; }
    std::string ComboItem(velmora::Combo, int) const override { return {}; }
    int ComboIndex(velmora::Combo) const override { return -1; }
    void SetComboIndex(velmora::Combo, int) override {}
    std::string ComboText(velmora::Combo) const override { return {}; }
    void SetComboText(velmora::Combo, const std::string&) override {}
    std::string EditText(velmora::Edit) const override { return {}; }
    void SetEditText(velmora::Edit, const std::string&) override {}
    int RadioIndex(velmora::Radio) const override { return 0; }
    std::string LabelCaption(velmora::Label label) const override
    {
        return label == velmora::Label::CommandLine1 ? "avrdude.exe -c usbasp -P usb -p m8" : "-U flash:r:velmora1.tmp:r";
    }
    void SetLabelCaption(velmora::Label, const std::string&) override {}
    void ShowAdditionalParameters() override {}
    int WindowHeight() const override { return 0; }
    void SetWindowHeight(int) override {}
    int WindowTop() const override { return 0; }
    void SetWindowTop(int) override {}

    void SetCaption(const std::string&) override { ++captions; }
    void ClearLog() override { memoBytes = 0; }
    void AppendLogLine(const std::string& line) override { memoBytes += line.size() + 1; }
    void AppendLogText(const std::string& text) override { memoBytes += text.size(); }

    void ShowMessage(const std::string&) override { ++messages; }

    std::size_t memoBytes = 0;
    int captions = 0;
    int messages = 0;
};

// A tool that has written its whole log and ended with status 0.
class FinishedTool : public velmora::ToolLauncher {
public:
    bool Start(const std::string&, const std::vector<std::string>&, const std::string& logFile) override
    {
        std::ofstream(logFile, std::ios::binary | std::ios::app) << g_log;
        return true;
    }
    bool Running() override { return false; }
    std::optional<int> ExitStatus() override { return 0; }
    std::optional<int> EndSignal() override { return std::nullopt; }
    int StartError() const override { return 0; }
    void Stop() override {}
};

void BM_RunOnAFiveMegabyteLog(benchmark::State& state)
{
    QuietWindow window;
    FinishedTool tool;
    velmora::AvrdudeRunner runner(window, window, window, window, tool);
    for (auto _ : state) {
        if (!runner.RunAvrdude("Read Flash from chip"))
            state.SkipWithError("the run failed");
    }
    state.counters["passes"] = window.captions + 1;
    state.counters["memo_MB"] = static_cast<double>(window.memoBytes) / 1e6;
}
BENCHMARK(BM_RunOnAFiveMegabyteLog)->Unit(benchmark::kMillisecond);

// Baseline: writing the same log and reading its bytes once.
void BM_WriteAndReadTheLogOnly(benchmark::State& state)
{
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        std::ofstream("velmora3.log", std::ios::binary | std::ios::trunc) << g_log;
        std::FILE* file = std::fopen("velmora3.log", "rb");
        std::size_t total = 0;
        for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_WriteAndReadTheLogOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The runner works in the current directory, as in the program folder.
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return 0;
}
