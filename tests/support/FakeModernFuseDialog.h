#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fuses/ModernFuseDialog.h"
#include "fuses/ModernFuseModel.h"

namespace velmora::testing {

// The fuse dialog of UPDI and TPI parts without widgets: each showing keeps
// a copy of the model and its note, then runs the next edit of the queue,
// which changes the model as the user would and says whether WRITE was
// pressed; with none left it is cancelled. The typed question gets `typed`.
class FakeModernFuseDialog : public ModernFuseDialog {
public:
    using Edit = std::function<bool(ModernFuseModel&)>;

    bool ShowModal(ModernFuseModel& model, const std::string& note) override
    {
        notes.push_back(note);
        shown.push_back(model);
        if (edits.empty())
            return false;
        const Edit edit = edits.front();
        edits.pop_front();
        return edit(model);
    }
    std::optional<std::string> AskTypedText(const std::string& question) override
    {
        typedQuestions.push_back(question);
        return typed;
    }

    std::deque<Edit> edits;
    std::vector<std::string> notes;
    std::vector<ModernFuseModel> shown;
    std::optional<std::string> typed;
    std::vector<std::string> typedQuestions;
};

// A fuse's place in the model by its memory name ("fuse1"), and a setting's
// place in a fuse by its name ("bodlevel"); one past the end when missing.
[[nodiscard]] inline std::size_t FuseIndex(const ModernFuseModel& model, const std::string& memory)
{
    for (std::size_t i = 0; i < model.Fuses().size(); ++i)
        if (model.Fuses()[i].memory.name == memory)
            return i;
    return model.Fuses().size();
}

[[nodiscard]] inline std::size_t SettingIndex(const ModernFuse& fuse, const std::string& name)
{
    for (std::size_t i = 0; i < fuse.settings.size(); ++i)
        if (fuse.settings[i].name == name)
            return i;
    return fuse.settings.size();
}

// Sets a setting by the names of its memory and itself, as its list does.
inline bool SetNamedSetting(ModernFuseModel& model, const std::string& memory, const std::string& setting,
                            std::uint32_t value)
{
    const std::size_t fuse = FuseIndex(model, memory);
    return fuse < model.Fuses().size() && model.SetSetting(fuse, SettingIndex(model.Fuses()[fuse], setting), value);
}

}  // namespace velmora::testing
