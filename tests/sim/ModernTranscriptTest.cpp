// The stand-in with today's UPDI and TPI parts held against whole runs of the
// real tools (tests/sim/fixtures/modern): the recorded command line on the
// catalog of that avrdude must give the recording's text and exit status.
#include "sim/SimBoard.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/sim/ModernFixtures.h"
#include "tests/support/ProgramFolder.h"

namespace velmora::sim {
namespace {

using testing::Lines;
using testing::ModernFixture;

const std::filesystem::path kFixtures = VELMORA_MODERN_FIXTURES;

// The words of a recorded command line, written as the shell quotes them
// ("config\ -a", "0xa3\,0x3a"), without the program's name.
std::vector<std::string> Arguments(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
            inWord = true;
        } else if (c == ' ' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    if (!words.empty())
        words.erase(words.begin());
    return words;
}

struct Recording {
    std::vector<std::string> args;
    std::string log;
    int status = -1;
};

Recording Load(const std::string& version, const std::string& name)
{
    const std::string base = version + "/" + name;
    Recording recording;
    recording.args = Arguments(ModernFixture(base + ".cmd"));
    recording.log = ModernFixture(base + ".log");
    recording.status = std::stoi(ModernFixture(base + ".rc"));
    return recording;
}

struct Outcome {
    int status = -1;
    std::string both;  // standard error and output as one stream, as the recordings have them
    std::string out;
};

// One run of the stand-in with the recorded avrdude's catalog and a board
// that plays `dialect`.
Outcome RunStandIn(const std::vector<std::string>& args, const std::string& dialect,
                   const std::string& board = "")
{
    testing::ProgramFolder folder(ModernFixture("avrdude.conf"));
    folder.WriteSimSettings("[board]\ndialect=" + dialect + "\n" + board);
    std::ostringstream both;
    Outcome outcome;
    outcome.status = RunSimTool(args, both, both);
    outcome.both = both.str();
    std::ostringstream err;
    std::ostringstream out;
    (void)RunSimTool(args, err, out);
    outcome.out = out.str();
    return outcome;
}

// Every run avrdude 8.1 made of these parts, the dryrun programmer's and
// its refusals alike: the same text, byte for byte, and the same status.
TEST(ModernTranscriptTest, TheRunsOf81AreRepeatedWordForWord)
{
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "8.1")) {
        if (entry.path().extension() != ".cmd")
            continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        const Recording recording = Load("8.1", name);
        const Outcome outcome = RunStandIn(recording.args, "8.1");
        EXPECT_EQ(outcome.both, recording.log);
        EXPECT_EQ(outcome.status, recording.status);
        ++compared;
    }
    // Ten cases of each of four UPDI parts, eleven of the TPI part (part -m is
    // not simulated).
    EXPECT_EQ(compared, 4 * 10 + 11);
}

// What avrdude 7.3 wrote to its standard output: the config listings and
// the bytes read, without the blank lines between groups.
std::vector<std::string> OutputLines(const std::string& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : Lines(log))
        if (line.starts_with("#") || line.starts_with("config ") || line.starts_with("0x"))
            lines.push_back(line);
    return lines;
}

std::vector<std::string> NonBlank(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : Lines(text))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The parts 8.1's catalog names otherwise, and the cases only 7.3 ran (a lock
// key written in part and whole, the AVR EB's NVM protection, config by a
// name's beginning, a bad value, -n): 8.1's stand-in answers with the same
// listings and bytes, and the same status.
TEST(ModernTranscriptTest, TheOutputOf73IsRepeatedByThe81StandIn)
{
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "7.3")) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".cmd" || name.starts_with("m328p") || name.starts_with("all-fuses"))
            continue;
        SCOPED_TRACE(name);
        const Recording recording = Load("7.3", name);
        const Outcome outcome = RunStandIn(recording.args, "8.1");
        EXPECT_EQ(NonBlank(outcome.out), OutputLines(recording.log));
        EXPECT_EQ(outcome.status, recording.status);
        ++compared;
    }
    EXPECT_EQ(compared, 8 * 10 + 3 + 2 + 2 + 3 + 1);
}

// "-U fuses" reads the whole fuse area, 0xff where a part has no fuse of that
// number; a TPI part has no such memory and the run goes on without it.
TEST(ModernTranscriptTest, TheFuseAreaIsReadWholeAsThe73Recording)
{
    const std::vector<std::string> recorded = Lines(ModernFixture("7.3/all-fuses-aggregate-read.log"));
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    for (const std::string& line : recorded) {
        if (!line.starts_with("== "))
            continue;
        const std::string part = line.substr(3);
        const Outcome outcome = RunStandIn({"-q", "-q", "-c", "dryrun", "-p", part, "-U", "fuses:r:-:h", "-U",
                                            "lock:r:-:h"},
                                           "8.1");
        actual.push_back(line);
        for (const std::string& shown : Lines(outcome.both))
            if (!shown.empty())
                actual.push_back(shown);
        actual.push_back("rc=" + std::to_string(outcome.status));
    }
    for (const std::string& line : recorded)
        if (!line.empty())
            expected.push_back(line.starts_with("avrdude warning: ") ? "Warning: " + line.substr(17) : line);
    EXPECT_EQ(actual, expected);
}

// Debian's 7.1 knows neither -T nor the dryrun programmer.
TEST(ModernTranscriptTest, The71StandInRefusesWhat71Refuses)
{
    const Recording usage = Load("7.1", "t1614-config-T");
    const Outcome refused = RunStandIn(usage.args, "7.1");
    EXPECT_EQ(refused.both, usage.log);
    EXPECT_EQ(refused.status, usage.status);

    const Recording dryrun = Load("7.1", "t1614-dryrun-U");
    const Outcome unknown = RunStandIn(dryrun.args, "7.1");
    // The lists of programmers differ; the lines before them do not.
    const std::vector<std::string> lines = Lines(unknown.both);
    const std::vector<std::string> recorded = Lines(dryrun.log);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              std::vector<std::string>(recorded.begin(), recorded.begin() + 4));
    EXPECT_EQ(unknown.status, dryrun.status);

    // The classic generation is older still: getopt refuses -T, with the
    // stand-in's own usage and the status that generation gives a refused option.
    const Outcome classic = RunStandIn(usage.args, "classic");
    EXPECT_TRUE(classic.both.starts_with("avrdude: invalid option -- 'T'\nUsage: avrdude [options]\n"))
        << classic.both;
    EXPECT_EQ(classic.status, 1);
}

}  // namespace
}  // namespace velmora::sim
