#include "tests/support/FakeMainView.h"

#include <chrono>
#include <thread>

namespace velmora::testing {

void FakeMainView::SetComboItems(Combo combo, const std::vector<std::string>& items)
{
    auto& state = combos[combo];
    state.items = items;
    state.index = -1;
    state.text.clear();
}

int FakeMainView::ComboCount(Combo combo) const
{
    auto it = combos.find(combo);
    return it == combos.end() ? 0 : static_cast<int>(it->second.items.size());
}

std::string FakeMainView::ComboItem(Combo combo, int index) const
{
    auto it = combos.find(combo);
    if (it == combos.end() || index < 0 || index >= static_cast<int>(it->second.items.size()))
        return {};
    return it->second.items[static_cast<std::size_t>(index)];
}

int FakeMainView::ComboIndex(Combo combo) const
{
    auto it = combos.find(combo);
    return it == combos.end() ? -1 : it->second.index;
}

void FakeMainView::SetComboIndex(Combo combo, int index)
{
    auto& state = combos[combo];
    if (index >= 0 && index < static_cast<int>(state.items.size())) {
        state.index = index;
        state.text = state.items[static_cast<std::size_t>(index)];
    } else {
        state.index = -1;
    }
}

std::string FakeMainView::ComboText(Combo combo) const
{
    auto it = combos.find(combo);
    return it == combos.end() ? std::string() : it->second.text;
}

void FakeMainView::SetComboText(Combo combo, const std::string& text)
{
    auto& state = combos[combo];
    state.index = -1;
    state.text = text;
}

std::string FakeMainView::EditText(Edit edit) const
{
    auto it = edits.find(edit);
    return it == edits.end() ? std::string() : it->second;
}

void FakeMainView::SetEditText(Edit edit, const std::string& text) { edits[edit] = text; }

int FakeMainView::RadioIndex(Radio radio) const
{
    auto it = radios.find(radio);
    return it == radios.end() ? -1 : it->second;
}

std::string FakeMainView::LabelCaption(Label label) const
{
    auto it = labels.find(label);
    return it == labels.end() ? std::string() : it->second;
}

void FakeMainView::SetLabelCaption(Label label, const std::string& caption) { labels[label] = caption; }

void FakeMainView::SetIndicatorFill(IndicatorColour colour)
{
    indicatorFill = colour;
    fillHistory.push_back(colour);
}

void FakeMainView::SetIndicatorOutline(OutlineStyle style)
{
    indicatorOutline = style;
    outlineHistory.push_back(style);
}

void FakeMainView::SetCaption(const std::string& text)
{
    caption = text;
    captionHistory.push_back(text);
}

void FakeMainView::AppendLogText(const std::string& text)
{
    ++logTextAppends;
    logTextBytes += text.size();
    if (logLines.empty())
        logLines.emplace_back();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        logLines.back().append(text, start, end - start);
        logLines.emplace_back();
    }
    logLines.back().append(text, start, std::string::npos);
}

std::string FakeMainView::LogText() const
{
    std::string text;
    for (std::size_t i = 0; i < logLines.size(); ++i) {
        if (i > 0)
            text += "\n";
        text += logLines[i];
    }
    return text;
}

void FakeMainView::ShowMessage(const std::string& text) { ShowMessageWithDetails(text, {}); }

void FakeMainView::ShowMessageWithDetails(const std::string& text, const std::string& details)
{
    messages.push_back(text);
    messageDetails.push_back(details);
}

bool FakeMainView::AskYesNo(const std::string& question)
{
    questions.push_back(question);
    if (answers.empty())
        return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

bool FakeMainView::AskWarning(const std::string& warning)
{
    warnings.push_back(warning);
    return AskYesNo(warning);
}

bool FakeMainView::AskChoice(const std::string& question, const std::string& act, const std::string& keep)
{
    choiceButtons.emplace_back(act, keep);
    return AskYesNo(question);
}

void FakeMainView::ShowOkCancel(const std::string& caption, const std::string& text)
{
    okCancelBoxes.emplace_back(caption, text);
}

std::optional<std::string> FakeMainView::ChooseFile(const std::string& title, const std::string& filter,
                                                    const std::string& fileName,
                                                    const std::string& initialFolder)
{
    fileDialogs.push_back({title, filter, fileName, initialFolder});
    if (chosenFiles.empty())
        return std::nullopt;
    auto chosen = chosenFiles.front();
    chosenFiles.pop_front();
    return chosen;
}

void FakeMainView::ProcessEvents()
{
    ++processEventsCalls;
    if (onProcessEvents)
        onProcessEvents();
}

void FakeMainView::Pause(int milliseconds)
{
    pauses.push_back(milliseconds);
    clock += milliseconds;
    if (pauseUntil) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!pauseUntil() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else if (realTimeScale > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(milliseconds * 1000 * realTimeScale)));
    if (onPause)
        onPause(milliseconds);
}

}  // namespace velmora::testing
