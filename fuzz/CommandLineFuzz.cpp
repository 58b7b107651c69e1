// The stand-in tool's command line: any arguments (split at NUL bytes) give
// either options or the diagnostic lines, never both and never neither, in
// every generation's reading; -T lines only where the generation has -T.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sim/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora::sim;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }

    for (const Dialect dialect : {Dialect::Classic, Dialect::V7_1, Dialect::V8_1}) {
        const DialectTexts& texts = TextsOf(dialect);
        const ParsedCommandLine parsed = ParseCommandLine(args, texts);
        if (parsed.options) {
            VELMORA_FUZZ_CHECK(parsed.error.empty(), parsed.error);
            VELMORA_FUZZ_CHECK(parsed.options->quiet >= 0 && parsed.options->verbose >= 0, "");
            for (const UpdateRequest& update : parsed.options->updates)
                VELMORA_FUZZ_CHECK(!update.terminalLine || texts.terminalOption, *update.terminalLine);
        } else {
            VELMORA_FUZZ_CHECK(!parsed.error.empty() && parsed.error.back() == '\n', parsed.error);
        }
    }

    for (const std::string& arg : args) {
        const ParsedUpdate update = ParseUpdate(arg);
        if (update.request) {
            VELMORA_FUZZ_CHECK(update.error.empty(), update.error);
        } else {
            VELMORA_FUZZ_CHECK(!update.error.empty() && update.error.back() == '\n', update.error);
        }
    }
    return 0;
}
