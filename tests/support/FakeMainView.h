#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "seams/Dialogs.h"
#include "seams/EventLoop.h"
#include "seams/MainControls.h"
#include "seams/StatusSurface.h"

namespace velmora::testing {

// A main window without widgets: every control is a plain field, every
// message and question is recorded, and the answers come from queues the test
// fills. Pauses return at once and are only counted.
class FakeMainView : public MainControls, public StatusSurface, public Dialogs, public EventLoop {
public:
    struct ComboState {
        std::vector<std::string> items;
        int index = -1;
        std::string text;
    };

    // --- MainControls ---
    void SetComboItems(Combo combo, const std::vector<std::string>& items) override;
    int ComboCount(Combo combo) const override;
    std::string ComboItem(Combo combo, int index) const override;
    int ComboIndex(Combo combo) const override;
    void SetComboIndex(Combo combo, int index) override;
    std::string ComboText(Combo combo) const override;
    void SetComboText(Combo combo, const std::string& text) override;
    std::string EditText(Edit edit) const override;
    void SetEditText(Edit edit, const std::string& text) override;
    int RadioIndex(Radio radio) const override;
    std::string LabelCaption(Label label) const override;
    void SetLabelCaption(Label label, const std::string& caption) override;
    void ShowAdditionalParameters() override { additionalParametersShown = true; }
    int WindowHeight() const override { return windowHeight; }
    void SetWindowHeight(int height) override { windowHeight = height; }
    int WindowTop() const override { return windowTop; }
    void SetWindowTop(int top) override { windowTop = top; }

    // --- StatusSurface ---
    void SetIndicatorFill(IndicatorColour colour) override;
    IndicatorColour IndicatorFill() const override { return indicatorFill; }
    void SetIndicatorOutline(OutlineStyle style) override;
    void Repaint() override { ++repaints; }
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override { return caption; }
    void ClearLog() override
    {
        logLines.clear();
        hintLines.clear();
    }
    void AppendLogLine(const std::string& line) override { logLines.push_back(line); }
    void AppendLogText(const std::string& text) override;
    std::string LogText() const override;
    // Kept apart from logLines, so a test of the log sees the log alone.
    void AppendHintLine(const std::string& line) override { hintLines.push_back(line); }

    // --- Dialogs ---
    void ShowMessage(const std::string& text) override;
    void ShowMessageWithDetails(const std::string& text, const std::string& details) override;
    bool AskYesNo(const std::string& question) override;
    bool AskWarning(const std::string& warning) override;
    bool AskChoice(const std::string& question, const std::string& act, const std::string& keep) override;
    void ShowOkCancel(const std::string& caption, const std::string& text) override;
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter,
                                          const std::string& fileName,
                                          const std::string& initialFolder) override;

    // --- EventLoop ---
    void ProcessEvents() override;
    void Pause(int milliseconds) override;
    // The clock: it runs only by the pauses (to their ends) and by what a
    // test adds to `clock`, say from onProcessEvents for the time a pass's
    // work takes.
    std::int64_t Milliseconds() override { return clock; }

    // Plain fields the test reads and sets.
    std::map<Combo, ComboState> combos;
    std::map<Edit, std::string> edits;
    std::map<Radio, int> radios{{Radio::ReadFlash, 0}, {Radio::ReadEeprom, 0},
                                {Radio::WriteFlash, 0}, {Radio::WriteEeprom, 0}};
    std::map<Label, std::string> labels{{Label::PgmType, "Programmer"},
                                        {Label::McuType, "Microcontroller"},
                                        {Label::CommandLine1, "."},
                                        {Label::CommandLine2, "."}};
    bool additionalParametersShown = false;
    int windowHeight = 517;
    int windowTop = 0;

    IndicatorColour indicatorFill = IndicatorColour::ButtonFace;
    OutlineStyle indicatorOutline = OutlineStyle::Solid;
    std::vector<IndicatorColour> fillHistory;
    std::vector<OutlineStyle> outlineHistory;
    std::vector<std::string> captionHistory;
    std::string caption;
    std::vector<std::string> logLines;
    std::vector<std::string> hintLines;  // cleared with the log
    int logTextAppends = 0;
    std::size_t logTextBytes = 0;  // all text given to AppendLogText
    int repaints = 0;

    std::vector<std::string> messages;             // ShowMessage texts, in order
    std::vector<std::string> messageDetails;       // the smaller text of each (empty for none)
    std::vector<std::string> questions;            // AskYesNo, AskWarning and AskChoice texts, in order
    std::vector<std::string> warnings;             // the AskWarning texts among them
    std::deque<bool> answers;                      // next answers to any (true: Yes, or `act`); No when empty
    std::vector<std::pair<std::string, std::string>> choiceButtons;  // each AskChoice's act and keep
    std::vector<std::pair<std::string, std::string>> okCancelBoxes;
    struct FileDialogCall { std::string title, filter, fileName, initialFolder; };
    std::vector<FileDialogCall> fileDialogs;
    std::deque<std::optional<std::string>> chosenFiles;  // next ChooseFile results; cancel when empty

    int processEventsCalls = 0;
    std::vector<int> pauses;
    std::int64_t clock = 0;
    // Runs inside ProcessEvents, so a test can act "during" a wait (click the
    // indicator, start a second operation, ask to close).
    std::function<void()> onProcessEvents;
    // Runs inside Pause.
    std::function<void(int)> onPause;
    // Pauses really sleep this fraction of their length (0: not at all). Tests
    // against the stand-in tool use a small fraction so the tool gets time to
    // run while 250 passes still end in seconds.
    double realTimeScale = 0.0;
    // When set, a pause lasts until this is true (checked every two
    // milliseconds, for at most a minute) in place of the scaled sleep. Tests
    // against a real tool that ends by itself wait for its end this way: the
    // run is judged in the pass after the end however slowly a loaded machine
    // runs the tool, and the passes never run out before it.
    std::function<bool()> pauseUntil;
};

}  // namespace velmora::testing
