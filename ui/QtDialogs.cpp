#include "ui/QtDialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "ui/ByteText.h"

QString QtText(const std::string& text)
{
    // Valid UTF-8 (the system's encoding) as it is; a Latin-1 text from a
    // catalog shows its letters, not replacement marks.
    return ShownText(text);
}

std::string TextOf(const QString& text) { return text.toLocal8Bit().toStdString(); }

namespace {

QString Title() { return QStringLiteral("Velmora"); }

// A message holds file names and the tool's texts; one with "<b>" in it must
// still show those characters, not be taken for markup.
void ShowAsWritten(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }

}  // namespace

void QtDialogs::ShowMessage(const std::string& text) { ShowMessageWithDetails(text, {}); }

void QtDialogs::ShowMessageWithDetails(const std::string& text, const std::string& details)
{
    QMessageBox box(QMessageBox::NoIcon, Title(), QtText(text), QMessageBox::Ok, parent_);
    ShowAsWritten(box);
    // The box's informative text, below the message; Qt draws it smaller
    // only on macOS, here it is made so everywhere.
    if (!details.empty()) {
        box.setInformativeText(QtText(details));
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            QFont smaller = label->font();
            smaller.setPointSizeF(smaller.pointSizeF() * 0.85);
            label->setFont(smaller);
            // Wide enough for a hint line in two or three rows, not ten.
            label->setMinimumWidth(QFontMetrics(smaller).averageCharWidth() * 60);
        }
    }
    run_(box);
}

bool QtDialogs::AskYesNo(const std::string& question)
{
    return Ask(QMessageBox::Question, question, QMessageBox::Yes);
}

bool QtDialogs::AskWarning(const std::string& warning)
{
    // The warning's whole point is to stop a reflex: Return must not write.
    return Ask(QMessageBox::Warning, warning, QMessageBox::No);
}

bool QtDialogs::Ask(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QStringLiteral("Confirm"), QtText(text), QMessageBox::Yes | QMessageBox::No, parent_);
    ShowAsWritten(box);
    // The default button has the focus: Return presses it, Escape is No.
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    return run_(box) == QMessageBox::Yes;
}

bool QtDialogs::AskChoice(const std::string& question, const std::string& act, const std::string& keep)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm"), QtText(question), QMessageBox::NoButton,
                    parent_);
    ShowAsWritten(box);
    QPushButton* actButton = box.addButton(QtText(act), QMessageBox::AcceptRole);
    QPushButton* keepButton = box.addButton(QtText(keep), QMessageBox::RejectRole);
    // Return presses the default button, Escape and closing the box the
    // escape button: both keep things as they are.
    box.setDefaultButton(keepButton);
    box.setEscapeButton(keepButton);
    run_(box);
    return box.clickedButton() == actButton;
}

void QtDialogs::ShowOkCancel(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QtText(caption), QtText(text), QMessageBox::Ok | QMessageBox::Cancel,
                    parent_);
    ShowAsWritten(box);
    run_(box);
}

QString QtDialogs::QtFilter(const std::string& filter)
{
    QStringList parts = QtText(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        int open = description.indexOf(QLatin1Char('('));
        if (open >= 0)
            description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtDialogs::ChooseFile(const std::string& title, const std::string& filter,
                                                 const std::string& fileName, const std::string& initialFolder)
{
    QFileDialog dialog(parent_, QtText(title), QtText(initialFolder), QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet may be chosen too: the buffer can be saved to it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!fileName.empty())
        dialog.selectFile(QtText(fileName));
    if (run_(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return TextOf(dialog.selectedFiles().first());
}
