#include "tool/LogJudge.h"

#include <array>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 4> kClassicFailures = {
    "AVR device not responding", "can't open device", "Can't find programmer id", "error: could not find"};

// avrdude 7.x words its errors "avrdude error: ..." (with -v "avrdude main()
// error: ..."), so the markers start at "error:". Its retry warnings ("attempt
// 1 of 10: not in sync", "programmer is not responding") are no markers: the
// log is judged while the tool still runs, and a later attempt may succeed;
// when all attempts fail it says "unable to open programmer".
constexpr std::array<std::string_view, 9> kCurrentFailures = {
    "error: cannot find programmer id",
    "error: unable to open programmer",
    "OS error: cannot open port",
    "error: initialization failed",
    "error: verification mismatch",
    "error: no programmer has been specified",
    "error: no port has been specified",
    "error: no AVR part has been specified",
    "error: unknown memory type",
};

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "avrdude error: AVR part nosuch not found": both halves on one line, as the
// part id between them may be anything.
bool HasUnknownPartLine(std::string_view text)
{
    constexpr std::string_view kStart = "error: AVR part ";
    constexpr std::string_view kEnd = " not found";
    std::size_t pos = 0;
    while ((pos = text.find(kStart, pos)) != std::string_view::npos) {
        pos += kStart.size();
        std::size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        if (Contains(text.substr(pos, lineEnd - pos), kEnd))
            return true;
    }
    return false;
}

}  // namespace

LogVerdict JudgeLogText(std::string_view text)
{
    for (std::string_view marker : kClassicFailures) {
        if (Contains(text, marker))
            return LogVerdict::Failure;
    }
    if (Contains(text, "AVR Part \"") && Contains(text, "\" not found") && Contains(text, "Valid parts are:"))
        return LogVerdict::Failure;
    for (std::string_view marker : kCurrentFailures) {
        if (Contains(text, marker))
            return LogVerdict::Failure;
    }
    if (HasUnknownPartLine(text))
        return LogVerdict::Failure;
    if (Contains(text, "Thank you."))
        return LogVerdict::Success;
    return LogVerdict::Undecided;
}

}  // namespace velmora
