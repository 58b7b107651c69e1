#pragma once

#include <string>

#include "seams/Colours.h"

namespace velmora {

inline constexpr const char* kMainCaption = "Velmora ver.2012-10-10";

// The parts of the main window that report progress: the round indicator, the
// window caption and the run log memo.
class StatusSurface {
public:
    virtual ~StatusSurface() = default;

    virtual void SetIndicatorFill(IndicatorColour colour) = 0;
    [[nodiscard]] virtual IndicatorColour IndicatorFill() const = 0;
    virtual void SetIndicatorOutline(OutlineStyle style) = 0;

    // Paints the indicator at once, so a colour change shows before a long
    // step begins. Only the indicator: the memo and the caption show what
    // changed in them at the window's next event processing, which every
    // pause does.
    virtual void Repaint() = 0;

    virtual void SetCaption(const std::string& caption) = 0;
    [[nodiscard]] virtual std::string Caption() const = 0;

    // Memo_Log: cleared at the start of a run and filled as the log grows.
    virtual void ClearLog() = 0;
    // Adds a line of its own after the memo's last line.
    virtual void AppendLogLine(const std::string& line) = 0;
    // Continues the memo's last line with `text`, whose line breaks start new
    // lines: text that ends with a line break leaves an empty last line. A
    // cleared memo holds one empty line. Costs what `text` costs, however
    // long the memo is.
    virtual void AppendLogText(const std::string& text) = 0;
    // A line of advice below a failed run's log, in the memo like any line.
    virtual void AppendHintLine(const std::string& line) { AppendLogLine(line); }
    // The memo's whole text, lines joined by line breaks.
    [[nodiscard]] virtual std::string LogText() const = 0;
};

// The main window's normal caption; the runner writes progress captions in between.
inline void ResetCaption(StatusSurface& status) { status.SetCaption(kMainCaption); }

}  // namespace velmora
