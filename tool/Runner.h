#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "seams/Dialogs.h"
#include "seams/EventLoop.h"
#include "seams/MainControls.h"
#include "seams/SerialPorts.h"
#include "seams/StatusSurface.h"
#include "tool/LogJudge.h"
#include "tool/ToolLauncher.h"

namespace velmora {

inline constexpr const char* kLogFileName = "velmora3.log";
inline constexpr const char* kToolProgram = "avrdude.exe";
inline constexpr const char* kRunFailedMessage = "AvrDude operation has failed!";
inline constexpr int kPassLimit = 250;
// The tool in the current directory, which is the program folder.
inline constexpr const char* kToolPath = "./avrdude.exe";
// After the text that decided a run (success, or a failure), how often and
// how long to poll for the tool's exit (about 5 s in all) before it is
// stopped.
inline constexpr int kExitPolls = 50;
inline constexpr int kExitPollMilliseconds = 100;

// Runs since the program started; the first run is number 1.
extern std::int32_t OperationCounter;
// Pass counter of the current wait; the indicator's click sets it to 250.
extern std::uint8_t WaitTicks;

// Cleans the additional parameters in place (the edit box shows the result);
// an empty edit box is left alone.
void NormalizeUserParams(MainControls& controls);

// What a run is for. Auto-detection takes a signature mismatch, which the
// tool ends with status 1 after naming the chip's signature, for a success:
// the signature is what it asked for.
enum class RunKind { Operation, AutoDetect };

// Runs the tool once with the base command line (Label_CommandLine1), the
// additional parameters and the operation's arguments (Label_CommandLine2),
// watches its log and judges it, and then how the tool ended: a success needs
// "Thank you." and an exit status of 0. True only for success; on false the
// failure message has been shown.
class AvrdudeRunner {
public:
    AvrdudeRunner(MainControls& controls, StatusSurface& status, Dialogs& dialogs,
                  EventLoop& events, ToolLauncher& launcher);

    [[nodiscard]] bool RunAvrdude(const std::string& title, RunKind kind = RunKind::Operation);

    // The indicator's mouse-up: ends the current wait after its pass.
    void Shape_IndicatorMouseUp();

    // The same for the window's close handling: a close during a wait cancels
    // the run; the window closes once RunAvrdude has returned.
    void RequestCancel();

    // Where the failure hints learn the serial ports that exist; none until set.
    void SetSerialPortSource(SerialPortSource* ports) { serialPorts_ = ports; }

    // True while a run waits.
    [[nodiscard]] bool Busy() const { return busy_; }

private:
    // The passes until a marker decides, the tool has ended with its whole
    // log read, the time limit or a cancel; the outcome is the indicator's
    // colour. Pass k starts 600 ms x k after runStart (on the event loop's
    // clock) and reads the log 100 ms later.
    void Wait(std::int64_t runStart);
    // Reads what the log gained since the last read into the memo and the
    // judge, a block at a time. True when it reached the log's end.
    bool ReadNewText(std::FILE* file);
    // Waits a bounded time (kExitPolls polls) for the tool's exit; a cancel
    // ends the waiting when it is cancellable.
    void AwaitToolsEnd(bool cancellable);
    // After the success text: waits a bounded time for the tool's exit, then
    // judges how it ended. False for a failure.
    [[nodiscard]] bool ToolEndedCleanly(bool changesChip, RunKind kind);
    // True when the tool ended with status 0, or with another status after a
    // signature mismatch during auto-detection.
    [[nodiscard]] bool EndedWell(RunKind kind);
    // The memo's line on how the tool of a failed run ended: why it could not
    // start, the signal that ended it, or its exit status.
    void ShowHowToolEnded();

    MainControls& controls_;
    StatusSurface& status_;
    Dialogs& dialogs_;
    EventLoop& events_;
    ToolLauncher& launcher_;
    bool busy_ = false;
    bool started_ = false;
    bool stoppedByRunner_ = false;
    // The log as read so far in this run.
    LogJudge judge_;
    long readOffset_ = 0;
    std::size_t column_ = 0;  // characters in the memo's last line piece
    bool memoCleared_ = false;
    SerialPortSource* serialPorts_ = nullptr;
};

}  // namespace velmora
