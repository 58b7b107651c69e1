#pragma once

#include <QPointer>
#include <QWidget>

#include "app/seams/Dialogs.h"

// Message boxes, Yes/No questions and the file-open dialog with Qt.
class QtDialogs : public velmora::Dialogs {
public:
    // The window the boxes are centred over; may change (About, then main window).
    void SetParentWindow(QWidget* parent) { parent_ = parent; }

    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    void ShowOkCancel(const std::string& caption, const std::string& text) override;
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter,
                                          const std::string& fileName,
                                          const std::string& initialFolder) override;

    // "Hex-files (*.e2p; *.eep; *.hex)|*.e2p; *.eep; *.hex|..." in Qt's form
    // "Hex-files (*.e2p *.eep *.hex);;...".
    static QString QtFilter(const std::string& filter);

private:
    QPointer<QWidget> parent_;
};
