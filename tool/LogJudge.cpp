#include "tool/LogJudge.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace velmora {

namespace {

// Case-sensitive, as the tool has always written them.
constexpr std::array<std::string_view, 4> kClassicFailures = {
    "AVR device not responding", "can't open device", "Can't find programmer id", "error: could not find"};

// avrdude 7.x words its errors "avrdude error: ..." (with -v "avrdude main()
// error: ..."), 8.x "Error: ...", so the markers start at "error:" and their
// first letter may be either case. Retry warnings ("attempt 1 of 10: not in
// sync", "programmer is not responding") are no markers: the log is judged
// while the tool still runs, and a later attempt may succeed; when all
// attempts fail it says "unable to open programmer" (7.1) or "unable to open
// port" (7.3, 8.x). Lines about ioctl("TIOCMGET"), which the tool prints as
// "OS error" on a pseudo-terminal, match none of these.
constexpr std::array<std::string_view, 10> kCurrentFailures = {
    "error: cannot find programmer id",
    "error: unable to open programmer",
    "error: unable to open port",
    "OS error: cannot open port",
    "error: initialization failed",
    "error: verification mismatch",
    "error: no programmer has been specified",
    "error: no port has been specified",
    "error: no AVR part has been specified",
    "error: unknown memory",
};

constexpr std::string_view kSuccessText = "Thank you.";

// Longer than every marker, so that one cut between two feeds is still whole
// in the overlap and the new text together.
constexpr std::size_t kOverlap = 64;

// "avrdude error: AVR part nosuch not found", "Error: eeprom verification
// mismatch", "Error: unable to write flash (rc = -1)": the part between the
// halves may be anything but a line break. The write failure is taken only
// in 8.x's final form, with its return code.
struct Halves {
    std::string_view head;
    std::string_view tail;
};
constexpr std::array<Halves, 3> kLineFailures = {{
    {"rror: AVR part ", " not found"},
    {"rror: ", " verification mismatch"},
    {"rror: unable to write ", " (rc = "},
}};

constexpr bool FitsTheOverlap()
{
    for (std::string_view marker : kClassicFailures)
        if (marker.size() >= kOverlap)
            return false;
    for (std::string_view marker : kCurrentFailures)
        if (marker.size() >= kOverlap)
            return false;
    for (const Halves& halves : kLineFailures)
        if (halves.head.size() >= kOverlap || halves.tail.size() >= kOverlap)
            return false;
    return true;
}
static_assert(FitsTheOverlap());

std::string WithFirstLetter(std::string_view marker, bool upper)
{
    std::string text(marker);
    const auto c = static_cast<unsigned char>(text[0]);
    text[0] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    return text;
}

const std::vector<std::string>& CurrentFailureForms()
{
    static const std::vector<std::string> forms = [] {
        std::vector<std::string> all;
        for (std::string_view marker : kCurrentFailures) {
            all.push_back(WithFirstLetter(marker, false));
            all.push_back(WithFirstLetter(marker, true));
        }
        return all;
    }();
    return forms;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

LogJudge::LogJudge() = default;

void LogJudge::ScanLines(std::string_view window, std::uint64_t windowStart)
{
    static_assert(kLineFailures.size() == kLinePatterns);
    // Line breaks before lineStart_ were seen by an earlier feed.
    std::uint64_t position = std::max(windowStart, lineStart_);
    const std::uint64_t end = windowStart + window.size();
    while (position < end) {
        const std::size_t offset = static_cast<std::size_t>(position - windowStart);
        const std::size_t lineBreak = window.find('\n', offset);
        const std::size_t segmentEnd = lineBreak == std::string_view::npos ? window.size() : lineBreak;
        const std::string_view segment = window.substr(offset, segmentEnd - offset);
        for (std::size_t i = 0; i < kLineFailures.size(); ++i) {
            if (!headEnd_[i]) {
                const std::size_t head = segment.find(kLineFailures[i].head);
                if (head != std::string_view::npos)
                    headEnd_[i] = position + head + kLineFailures[i].head.size();
            }
            if (headEnd_[i]) {
                const std::uint64_t from = std::max(*headEnd_[i], position);
                const std::string_view after = segment.substr(static_cast<std::size_t>(from - position));
                if (Contains(after, kLineFailures[i].tail))
                    failure_ = true;
            }
        }
        if (lineBreak == std::string_view::npos)
            break;
        position = windowStart + lineBreak + 1;
        lineStart_ = position;
        headEnd_.fill(std::nullopt);
    }
}

LogVerdict LogJudge::Feed(std::string_view text)
{
    std::string window = carry_;
    window.append(text);
    const std::uint64_t windowStart = carryStart_;
    const std::string_view view(window);

    for (std::string_view marker : kClassicFailures)
        failure_ = failure_ || Contains(view, marker);
    for (const std::string& marker : CurrentFailureForms())
        failure_ = failure_ || Contains(view, marker);
    partQuote_ = partQuote_ || Contains(view, "AVR Part \"");
    partNotFound_ = partNotFound_ || Contains(view, "\" not found");
    validParts_ = validParts_ || Contains(view, "Valid parts are:");
    success_ = success_ || Contains(view, kSuccessText);
    ScanLines(view, windowStart);

    const std::size_t keep = std::min(window.size(), kOverlap);
    carry_ = window.substr(window.size() - keep);
    carryStart_ = windowStart + window.size() - keep;
    return Verdict();
}

LogVerdict LogJudge::Verdict() const
{
    if (failure_ || (partQuote_ && partNotFound_ && validParts_))
        return LogVerdict::Failure;
    if (success_)
        return LogVerdict::Success;
    return LogVerdict::Undecided;
}

}  // namespace velmora
