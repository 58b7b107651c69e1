#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class LogVerdict { Undecided, Success, Failure };

// Judges a run log fed piece by piece as the tool writes it: each Feed scans
// only the new text and a short overlap with the text before, so a marker cut
// in two by the reading is still found and a long log costs what its bytes
// cost once. Failure texts go before the success text: a log that holds both
// is a failure. The classic texts, those of avrdude 7.x ("avrdude error: ...")
// and those of 8.x ("Error: ...", "OS error: ...") are all checked; a marker
// whose first letter changed case between versions is found either way. A
// signature mismatch is no failure here: auto-detection reads the signature
// line that the mismatch prints, and the tool's exit status decides the rest.
class LogJudge {
public:
    LogJudge();

    // Adds `text` to the judged log and gives the verdict on all of it so far.
    LogVerdict Feed(std::string_view text);
    [[nodiscard]] LogVerdict Verdict() const;

private:
    // Failures written as two halves on one line, the second after the first.
    static constexpr std::size_t kLinePatterns = 3;

    void ScanLines(std::string_view window, std::uint64_t windowStart);

    std::string carry_;              // the last bytes judged, for markers cut in two
    std::uint64_t carryStart_ = 0;   // stream position of carry_'s first byte
    std::uint64_t lineStart_ = 0;    // stream position after the last line break
    std::array<std::optional<std::uint64_t>, kLinePatterns> headEnd_{};  // on the current line
    bool failure_ = false;
    bool success_ = false;
    // The classic unknown-part report: three texts anywhere in the log.
    bool partQuote_ = false;
    bool partNotFound_ = false;
    bool validParts_ = false;
};

}  // namespace velmora
