#pragma once

#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "seams/Dialogs.h"
#include "ui/ModalRun.h"

// The program's texts are 8-bit strings in the system's encoding, the one its
// file names come in (UTF-8 here); the windows show them with QtText (a text
// that is not UTF-8 shows as Latin-1, see ui/ByteText.h) and read typed
// texts with TextOf, so that a name shows as it is and reaches the file
// system unchanged. Controls whose texts go back to the tool or the settings
// keep the bytes they were given (ui/ByteText.h).
[[nodiscard]] QString QtText(const std::string& text);
[[nodiscard]] std::string TextOf(const QString& text);

// Message boxes, Yes/No questions and the file-open dialog with Qt.
class QtDialogs : public velmora::Dialogs {
public:
    // The window the boxes are centred over; may change (About, then main window).
    void SetParentWindow(QWidget* parent) { parent_ = parent; }
    // How each box and dialog is run; the modal loop unless a test answers.
    void SetModalRun(ModalRun run) { run_ = std::move(run); }

    void ShowMessage(const std::string& text) override;
    void ShowMessageWithDetails(const std::string& text, const std::string& details) override;
    bool AskYesNo(const std::string& question) override;
    bool AskWarning(const std::string& warning) override;
    bool AskChoice(const std::string& question, const std::string& act, const std::string& keep) override;
    void ShowOkCancel(const std::string& caption, const std::string& text) override;
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter,
                                          const std::string& fileName,
                                          const std::string& initialFolder) override;

    // "Hex-files (*.e2p; *.eep; *.hex)|*.e2p; *.eep; *.hex|..." in Qt's form
    // "Hex-files (*.e2p *.eep *.hex);;...".
    static QString QtFilter(const std::string& filter);

private:
    // A Yes/No box with its icon and default button.
    bool Ask(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButton defaultButton);

    QPointer<QWidget> parent_;
    ModalRun run_ = ExecModal;
};
