#include "ui/QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

// Every text of the program is an 8-bit string.
QString FromText(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }

QString Title() { return QStringLiteral("Velmora"); }

}  // namespace

void QtDialogs::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, Title(), FromText(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::AskYesNo(const std::string& question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), FromText(question),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::ShowOkCancel(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, FromText(caption), FromText(text), QMessageBox::Ok | QMessageBox::Cancel,
                    parent_);
    box.exec();
}

QString QtDialogs::QtFilter(const std::string& filter)
{
    QStringList parts = FromText(filter).split(QLatin1Char('|'));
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
    QFileDialog dialog(parent_, FromText(title), FromText(initialFolder), QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet may be chosen too: the buffer can be saved to it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!fileName.empty())
        dialog.selectFile(FromText(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toLocal8Bit().toStdString();
}
