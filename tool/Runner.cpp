#include "tool/Runner.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "catalog/Selections.h"
#include "tool/DeviceSignature.h"
#include "tool/FailureHints.h"
#include "tool/LogJudge.h"
#include "tool/ProgressCaption.h"
#include "tool/ToolCommand.h"
#include "tool/UserParams.h"

namespace velmora {

std::int32_t OperationCounter = 0;
std::uint8_t WaitTicks = 0;

namespace {

// A log line is shown as a 2000-byte text area holds it: at most 1999
// characters, a longer line in pieces.
constexpr std::size_t kLineArea = 2000;
constexpr int kPauseBeforeRead = 100;  // from a pass's start to its read
constexpr int kPassLength = 600;       // the read, then 500 ms more
// What one read of the log takes at most; window events are processed
// before each, so a log of megabytes keeps the window alive.
constexpr std::size_t kReadBlock = 64 * 1024;

// What the shell's two echo commands left in the log: the header line, then
// the command line. Written here so that no text reaches a shell.
void StartLog(const std::string& title, const std::string& command)
{
    std::ofstream log(kLogFileName, std::ios::binary | std::ios::trunc);
    log << "#" << OperationCounter << ": " << title << "...\n" << command << "\n";
}

}  // namespace

void NormalizeUserParams(MainControls& controls)
{
    const std::string text = controls.EditText(Edit::AddUserParams);
    if (text.empty())
        return;
    controls.SetEditText(Edit::AddUserParams, NormalizeUserParams(std::string_view(text)));
}

AvrdudeRunner::AvrdudeRunner(MainControls& controls, StatusSurface& status, Dialogs& dialogs, EventLoop& events,
                             ToolLauncher& launcher)
    : controls_(controls), status_(status), dialogs_(dialogs), events_(events), launcher_(launcher)
{
}

bool AvrdudeRunner::RunAvrdude(const std::string& title, RunKind kind)
{
    // A second operation from an event processed during the wait would share
    // the log, the counters and the indicator with this one.
    if (busy_)
        return false;
    busy_ = true;
    struct BusyReset {
        bool& busy;
        ~BusyReset() { busy = false; }
    } busyReset{busy_};

    // The passes' deadlines count from here: what the start costs comes out
    // of the first pause.
    const std::int64_t runStart = events_.Milliseconds();
    NormalizeUserParams(controls_);
    const std::string params = controls_.EditText(Edit::AddUserParams);
    const std::string opArgs = controls_.LabelCaption(Label::CommandLine2);
    const std::string command = ComposeToolCommand(controls_.LabelCaption(Label::CommandLine1), params, opArgs);
    ++OperationCounter;
    StartLog(title, command);

    const std::vector<std::string> arguments = BuildToolArguments(ProgrammerId, PortName, PartId, params, opArgs);
    status_.SetIndicatorFill(IndicatorColour::Yellow);
    status_.Repaint();
    judge_ = LogJudge();
    readOffset_ = 0;
    column_ = 0;
    memoCleared_ = false;
    stoppedByRunner_ = false;
    // A tool that could not start counts as one that ended at once: the
    // first pass shows the log and says why.
    started_ = launcher_.Start(kToolPath, arguments, kLogFileName);

    Wait(runStart);

    status_.SetIndicatorOutline(OutlineStyle::Solid);
    if (status_.IndicatorFill() == IndicatorColour::Lime) {
        // The tool prints "Thank you." also when it stopped before doing its
        // work (signature mismatch, unknown part, failed verification), so
        // the exit status decides.
        if (!ToolEndedCleanly(ChangesChip(arguments), kind)) {
            status_.SetIndicatorFill(IndicatorColour::Gray);
            status_.Repaint();
        }
    } else {
        // A failure text: the tool that wrote it ends a moment later, and the
        // memo says how it ended whether or not it had ended by the time the
        // text was read. A cancel stops the waiting.
        if (status_.IndicatorFill() == IndicatorColour::Gray)
            AwaitToolsEnd(/*cancellable=*/true);
        // The time limit, a cancel, or a tool that did not end after its
        // failure text: a tool left running would hold the port against the
        // next run.
        if (launcher_.Running()) {
            launcher_.Stop();
            stoppedByRunner_ = true;
        }
    }

    // A tool that ended by itself may have written more after the text that
    // decided: the memo shows its whole log.
    if (!stoppedByRunner_ && memoCleared_) {
        if (std::FILE* file = std::fopen(kLogFileName, "rb")) {
            (void)ReadNewText(file);
            std::fclose(file);
        }
    }
    if (status_.IndicatorFill() == IndicatorColour::Lime)
        return true;
    if (!stoppedByRunner_)
        ShowHowToolEnded();
    // The hints go into the memo first, so they stand there while the box
    // that repeats them waits for its OK.
    const std::vector<std::string> hints =
        AppendFailureHints(status_, controls_, serialPorts_, status_.IndicatorFill() == IndicatorColour::Gray);
    std::string details;
    for (const std::string& line : hints)
        details += (details.empty() ? "" : "\n") + line;
    dialogs_.ShowMessageWithDetails(kRunFailedMessage, details);
    return false;
}

void AvrdudeRunner::Wait(std::int64_t runStart)
{
    // The largest log size seen in this run: only a log that grew is judged.
    std::int32_t LargestLogSize = 0;
    WaitTicks = 0;
    // Each pass lasts 600 ms on a schedule from the run's start, not 600 ms
    // after the work of the pass before: the time the window and the log
    // take comes out of the pauses instead of adding up over the run.
    std::int64_t passStart = runStart;
    while (WaitTicks < kPassLimit) {
        events_.ProcessEvents();
        status_.SetIndicatorOutline(WaitTicks % 2 == 0 ? OutlineStyle::Clear : OutlineStyle::Solid);
        status_.Repaint();
        events_.PauseUntil(passStart + kPauseBeforeRead);

        // Asked before the read: a tool that has ended writes no more, so
        // this pass's read gets its whole log.
        const bool ended = !launcher_.Running();
        std::FILE* file = std::fopen(kLogFileName, "rb");
        long size = -1;
        if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        bool wholeLog = false;
        if (size >= 0) {
            // The memo is cleared once per run, or again if the log was
            // replaced by a shorter one; otherwise it only grows.
            if ((!memoCleared_ || size < readOffset_) && WaitTicks < kPassLimit) {
                status_.ClearLog();
                status_.AppendLogText({});
                status_.Repaint();
                memoCleared_ = true;
                readOffset_ = 0;
                column_ = 0;
                judge_ = LogJudge();
            }
            if (memoCleared_)
                wholeLog = ReadNewText(file);
            const auto logSize = static_cast<std::int32_t>(size > INT32_MAX ? INT32_MAX : size);
            if (logSize > LargestLogSize) {
                LargestLogSize = logSize;
                const LogVerdict verdict = judge_.Verdict();
                if (verdict != LogVerdict::Undecided) {
                    status_.SetIndicatorFill(verdict == LogVerdict::Success ? IndicatorColour::Lime
                                                                           : IndicatorColour::Gray);
                    std::fclose(file);
                    return;
                }
            }
        }
        if (file != nullptr)
            std::fclose(file);
        if (ended && (wholeLog || size < 0)) {
            // Nothing more will come: a log that has not said "Thank you."
            // by now never will. The caption counts this run, not the last.
            status_.SetIndicatorFill(judge_.Verdict() == LogVerdict::Success ? IndicatorColour::Lime
                                                                            : IndicatorColour::Gray);
            status_.SetCaption(ProgressCaption(WaitTicks));
            return;
        }

        status_.SetCaption(ProgressCaption(WaitTicks));
        ++WaitTicks;
        // A pass whose work outlasted its 600 ms gives the next one its whole
        // length from where it begins: no pass is ever cut short.
        const std::int64_t nextStart = passStart + kPassLength;
        if (events_.Milliseconds() < nextStart) {
            events_.PauseUntil(nextStart);
            passStart = nextStart;
        } else {
            passStart = events_.Milliseconds();
        }
    }
}

bool AvrdudeRunner::ReadNewText(std::FILE* file)
{
    if (std::fseek(file, readOffset_, SEEK_SET) != 0)
        return false;
    std::vector<char> block(kReadBlock);
    std::string shown;
    // A cancel seen before a read still lets that read be shown and judged.
    while (WaitTicks < kPassLimit) {
        events_.ProcessEvents();
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got > 0) {
            readOffset_ += static_cast<long>(got);
            // The judge gets the bytes as written, so a marker that the
            // memo's pieces cut in two is still found.
            (void)judge_.Feed(std::string_view(block.data(), got));
            shown.clear();
            shown.reserve(got + got / (kLineArea - 1) + 1);
            for (std::size_t i = 0; i < got; ++i) {
                const char c = block[i];
                if (c == '\n') {
                    column_ = 0;
                } else {
                    if (column_ == kLineArea - 1) {  // a line longer than 1999 characters goes on in a new piece
                        shown += '\n';
                        column_ = 0;
                    }
                    ++column_;
                }
                shown += c;
            }
            status_.AppendLogText(shown);
        }
        if (got < block.size())
            return std::feof(file) != 0;
    }
    return false;
}

void AvrdudeRunner::AwaitToolsEnd(bool cancellable)
{
    for (int poll = 0; poll < kExitPolls && launcher_.Running(); ++poll) {
        events_.ProcessEvents();
        if (cancellable && WaitTicks >= kPassLimit)
            return;
        events_.Pause(kExitPollMilliseconds);
    }
}

bool AvrdudeRunner::ToolEndedCleanly(bool changesChip, RunKind kind)
{
    AwaitToolsEnd(/*cancellable=*/false);
    if (launcher_.Running()) {
        // A read has its result file already; a write must have ended
        // cleanly to count.
        launcher_.Stop();
        stoppedByRunner_ = true;
        return !changesChip;
    }
    return EndedWell(kind);
}

bool AvrdudeRunner::EndedWell(RunKind kind)
{
    const std::optional<int> status = launcher_.ExitStatus();
    if (!status)
        return false;
    if (*status == 0)
        return true;
    // avrdude ends a signature read of another part than the chosen one with
    // status 1 after naming the chip's signature: auto-detection found the
    // chip. An empty signature names none: that run failed.
    const std::optional<std::string> signature = SignatureFromLog(status_.LogText());
    return kind == RunKind::AutoDetect && signature && !IsEmptySignature(*signature);
}

void AvrdudeRunner::ShowHowToolEnded()
{
    const std::string tool = kToolProgram;
    if (!started_) {
        const int error = launcher_.StartError();
        status_.AppendLogLine(tool + " could not be started: " +
                              (error != 0 ? std::string(std::strerror(error)) : std::string("unknown error")));
    } else if (const std::optional<int> signal = launcher_.EndSignal()) {
        status_.AppendLogLine(tool + " was ended by signal " + std::to_string(*signal));
    } else if (const std::optional<int> status = launcher_.ExitStatus()) {
        status_.AppendLogLine(tool + " ended with exit status " + std::to_string(*status));
    }
}

void AvrdudeRunner::Shape_IndicatorMouseUp() { WaitTicks = kPassLimit; }

void AvrdudeRunner::RequestCancel() { Shape_IndicatorMouseUp(); }

}  // namespace velmora
