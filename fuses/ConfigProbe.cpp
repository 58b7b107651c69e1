#include "fuses/ConfigProbe.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "tool/Runner.h"

namespace velmora {

namespace {

// Another file behind the link, or the same one rebuilt, is another tool.
[[nodiscard]] std::string ToolIdentity()
{
    std::error_code error;
    const std::filesystem::path tool = std::filesystem::canonical(kToolPath, error);
    if (error)
        return kToolPath;
    const auto size = std::filesystem::file_size(tool, error);
    const auto time = std::filesystem::last_write_time(tool, error);
    return tool.string() + "|" + std::to_string(error ? 0 : size) + "|" +
           std::to_string(error ? 0 : time.time_since_epoch().count());
}

[[nodiscard]] std::string ReadStart(const char* name, std::size_t limit)
{
    std::string text;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return text;
    text.resize(limit);
    text.resize(std::fread(text.data(), 1, limit, file));
    std::fclose(file);
    return text;
}

}  // namespace

ConfigProbe::ConfigProbe(ToolLauncher& launcher, EventLoop& events) : launcher_(launcher), events_(events) {}

const ConfigScript& ConfigProbe::SettingsFor(const std::string& partId)
{
    const std::string key = ToolIdentity() + "\n" + partId;
    cancelled_ = false;
    auto known = answers_.find(key);
    if (known != answers_.end())
        return known->second;
    ConfigScript answer = Probe(partId);
    if (cancelled_)
        return none_;
    return answers_.emplace(key, std::move(answer)).first->second;
}

ConfigScript ConfigProbe::Probe(const std::string& partId)
{
    ++runs_;
    std::remove(kLogFile);
    const std::vector<std::string> arguments = {"-c", "dryrun", "-p", partId, "-T", "config -a -v -v"};
    if (!launcher_.StartWithOutput(kToolPath, arguments, kLogFile))
        return {};
    // The same cancel as a run's: a click on the indicator, or closing the window.
    WaitTicks = 0;
    for (int pass = 0; pass < kPasses && WaitTicks < kPassLimit && launcher_.Running(); ++pass) {
        events_.ProcessEvents();
        events_.Pause(kPassMilliseconds);
    }
    cancelled_ = WaitTicks >= kPassLimit;
    if (launcher_.Running() || cancelled_) {
        launcher_.Stop();
        std::remove(kLogFile);
        return {};
    }
    const std::optional<int> status = launcher_.ExitStatus();
    const std::string output = ReadStart(kLogFile, kMaxScriptBytes);
    std::remove(kLogFile);
    if (!status || *status != 0)
        return {};
    return ParseConfigScript(output);
}

}  // namespace velmora
