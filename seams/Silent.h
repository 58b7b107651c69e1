#pragma once

#include <optional>
#include <string>

#include "seams/Dialogs.h"
#include "seams/EventLoop.h"
#include "seams/StatusSurface.h"

namespace velmora {

// Seams that show nothing and wait for nothing, for work that must not speak
// to the window (the chip history writes its files so: a failure to keep one
// is no failure of the operation it records) and for benchmarks, which
// override what they count.
class SilentStatus : public StatusSurface {
public:
    void SetIndicatorFill(IndicatorColour colour) override { fill_ = colour; }
    IndicatorColour IndicatorFill() const override { return fill_; }
    void SetIndicatorOutline(OutlineStyle) override {}
    void Repaint() override {}
    void SetCaption(const std::string&) override {}
    std::string Caption() const override { return {}; }
    void ClearLog() override {}
    void AppendLogLine(const std::string&) override {}
    void AppendLogText(const std::string&) override {}
    std::string LogText() const override { return {}; }

private:
    IndicatorColour fill_ = IndicatorColour::ButtonFace;
};

class SilentDialogs : public Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    bool AskWarning(const std::string&) override { return false; }
    bool AskChoice(const std::string&, const std::string&, const std::string&) override { return false; }
    void ShowOkCancel(const std::string&, const std::string&) override {}
    std::optional<std::string> ChooseFile(const std::string&, const std::string&, const std::string&,
                                          const std::string&) override
    {
        return std::nullopt;
    }
};

class SilentEvents : public EventLoop {
public:
    void ProcessEvents() override {}
    // No time passes but what the pauses ask for.
    void Pause(int milliseconds) override { now_ += milliseconds; }
    std::int64_t Milliseconds() override { return now_; }

private:
    std::int64_t now_ = 0;
};

}  // namespace velmora
