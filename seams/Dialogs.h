#pragma once

#include <optional>
#include <string>

namespace velmora {

// Modal questions and messages. The program shows every message through this
// seam, so a test answers the questions without a real dialog.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message box with one OK button.
    virtual void ShowMessage(const std::string& text) = 0;

    // The same box with a second, smaller text below the message (lines
    // joined by line breaks); an empty one shows the message alone.
    virtual void ShowMessageWithDetails(const std::string& text, const std::string& details)
    {
        (void)details;
        ShowMessage(text);
    }

    // A Yes/No confirmation; true only for Yes. Return answers Yes (the
    // default button), Escape and closing the box No.
    [[nodiscard]] virtual bool AskYesNo(const std::string& question) = 0;

    // A warning put as a Yes/No question, before a step that may cost the
    // user a chip: true only for Yes. No is the default button as well as
    // the Escape answer, so a Return given out of habit keeps the chip as it
    // is.
    [[nodiscard]] virtual bool AskWarning(const std::string& warning) = 0;

    // A question with two answers in the caller's words; true only for `act`.
    // `keep`, the answer that changes nothing, is the default button and the
    // Escape answer, so a Return out of habit changes nothing either.
    [[nodiscard]] virtual bool AskChoice(const std::string& question, const std::string& act,
                                         const std::string& keep) = 0;

    // A message box with a caption and the buttons OK and Cancel; which one
    // the user presses makes no difference to the caller.
    virtual void ShowOkCancel(const std::string& caption, const std::string& text) = 0;

    // The file-open dialog. Returns the full path the user confirmed, or
    // nothing when the dialog was cancelled. The filter is a list of
    // description|pattern pairs separated by "|".
    [[nodiscard]] virtual std::optional<std::string> ChooseFile(const std::string& title,
                                                                const std::string& filter,
                                                                const std::string& fileName,
                                                                const std::string& initialFolder) = 0;
};

}  // namespace velmora
