#include "tool/Runner.h"

#include <climits>
#include <cstdio>
#include <fstream>

#include "catalog/Selections.h"
#include "tool/FailureHints.h"
#include "tool/LogJudge.h"
#include "tool/ProgressCaption.h"
#include "tool/ToolCommand.h"
#include "tool/UserParams.h"

namespace velmora {

std::int32_t OperationCounter = 0;
std::uint8_t WaitTicks = 0;

namespace {

// A log line is read as a 2000-byte text area holds it.
constexpr std::size_t kLineArea = 2000;
constexpr int kPauseBeforeRead = 100;
constexpr int kPauseAfterPass = 500;

// The bytes up to the next LF (consumed, not kept), at most 1999 of them. A
// longer line comes back in pieces, one per call, so reading always moves on.
std::string ReadLogLine(std::FILE* file)
{
    std::string line;
    while (line.size() < kLineArea - 1) {
        const int c = std::getc(file);
        if (c == EOF || c == '\n')
            return line;
        line += static_cast<char>(c);
    }
    // A line of exactly 1999 bytes still owns its LF.
    const int next = std::getc(file);
    if (next != EOF && next != '\n')
        std::ungetc(next, file);
    return line;
}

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

bool AvrdudeRunner::RunAvrdude(const std::string& title)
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

    NormalizeUserParams(controls_);
    const std::string params = controls_.EditText(Edit::AddUserParams);
    const std::string opArgs = controls_.LabelCaption(Label::CommandLine2);
    const std::string command = ComposeToolCommand(controls_.LabelCaption(Label::CommandLine1), params, opArgs);
    ++OperationCounter;
    StartLog(title, command);

    const std::vector<std::string> arguments = BuildToolArguments(ProgrammerId, PortName, PartId, params, opArgs);
    status_.SetIndicatorFill(IndicatorColour::Yellow);
    status_.Repaint();
    // Not examined: a tool that cannot start writes no marker, and the wait
    // ends by its time limit like that of a tool that never answers.
    (void)launcher_.Start(kToolPath, arguments, kLogFileName);

    Wait();

    status_.SetIndicatorOutline(OutlineStyle::Solid);
    if (status_.IndicatorFill() == IndicatorColour::Lime) {
        // The tool prints "Thank you." also when it stopped before writing
        // (signature mismatch, failed initialisation), so for a write the
        // exit status decides.
        if (!ToolEndedCleanly(ChangesChip(arguments))) {
            status_.SetIndicatorFill(IndicatorColour::Gray);
            status_.Repaint();
        }
    } else if (launcher_.Running()) {
        // Ended by a failure text, the time limit or a cancel: a tool left
        // running would hold the port against the next run.
        launcher_.Stop();
    }

    if (status_.IndicatorFill() == IndicatorColour::Lime)
        return true;
    dialogs_.ShowMessage(kRunFailedMessage);
    AppendFailureHints(status_, controls_, serialPorts_, status_.IndicatorFill() == IndicatorColour::Gray);
    return false;
}

void AvrdudeRunner::Wait()
{
    // The largest log size seen in this run: only a log that grew is judged.
    std::int32_t LargestLogSize = 0;
    WaitTicks = 0;
    while (WaitTicks < kPassLimit) {
        events_.ProcessEvents();
        status_.SetIndicatorOutline(WaitTicks % 2 == 0 ? OutlineStyle::Clear : OutlineStyle::Solid);
        status_.Repaint();
        events_.Pause(kPauseBeforeRead);

        std::FILE* file = std::fopen(kLogFileName, "rb");
        long size = -1;
        if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            if (WaitTicks < kPassLimit) {
                status_.ClearLog();
                status_.Repaint();
            }
            while (!std::feof(file) && !std::ferror(file) && WaitTicks < kPassLimit) {
                events_.ProcessEvents();
                status_.AppendLogLine(ReadLogLine(file));
            }
            const auto logSize = static_cast<std::int32_t>(size > INT32_MAX ? INT32_MAX : size);
            if (logSize > LargestLogSize) {
                LargestLogSize = logSize;
                const LogVerdict verdict = JudgeLogText(status_.LogText());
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

        status_.SetCaption(ProgressCaption(WaitTicks));
        ++WaitTicks;
        events_.Pause(kPauseAfterPass);
    }
}

bool AvrdudeRunner::ToolEndedCleanly(bool changesChip)
{
    for (int poll = 0; poll < kExitPolls && launcher_.Running(); ++poll) {
        events_.ProcessEvents();
        events_.Pause(kExitPollMilliseconds);
    }
    if (launcher_.Running()) {
        launcher_.Stop();
        return !changesChip;
    }
    if (!changesChip)
        return true;
    const std::optional<int> status = launcher_.ExitStatus();
    return status.has_value() && *status == 0;
}

void AvrdudeRunner::Shape_IndicatorMouseUp() { WaitTicks = kPassLimit; }

void AvrdudeRunner::RequestCancel() { Shape_IndicatorMouseUp(); }

}  // namespace velmora
