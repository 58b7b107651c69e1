// The hints after a failed run land in the main window's memo, below the
// log and the line that says how the tool ended, and in the failure box as
// its second, smaller text.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/Runner.h"
#include "ui/QtDialogs.h"
#include "ui/Unit1.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

class PortsOfTheTest : public velmora::SerialPortSource {
public:
    std::vector<velmora::SerialPortInfo> ListPorts() override { return {{"/dev/ttyACM0", "Arduino Uno"}}; }
};

TEST(FailureHintMemo, AFailedRunEndsTheMemoAndTheBoxWithItsHints)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    QtDialogs dialogs;
    FakeMainView events;
    ScriptedToolLauncher launcher;
    TFormMain form(dialogs, events, launcher);
    ASSERT_TRUE(form.FormCreate(folder.WithSeparator() + "velmora"));
    form.show();
    dialogs.SetParentWindow(&form);
    PortsOfTheTest ports;
    form.Logic().SetSerialPortSource(&ports);
    form.RadioGroup_ReadFlash->SetItemIndex(1);  // from Chip
    launcher.script.push_back({"avrdude OS error: cannot open port /dev/ttyUSB4: No such file or directory\n"
                               "avrdude error: unable to open programmer arduino on port /dev/ttyUSB4\n\n"
                               "avrdude done.  Thank you.\n",
                               1, {}, false});

    struct Box {
        QString text, informative, memo;
        Qt::TextFormat format = Qt::AutoText;
        QFont textFont, informativeFont;
    };
    std::vector<Box> boxes;
    dialogs.SetModalRun([&](QDialog& dialog) {
        auto& box = dynamic_cast<QMessageBox&>(dialog);
        Box shown;
        shown.text = box.text();
        shown.informative = box.informativeText();
        shown.memo = form.Memo_Log->toPlainText();
        box.show();
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.format = label->textFormat();
            shown.textFont = label->font();
        }
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            shown.informativeFont = label->font();
        boxes.push_back(shown);
        return static_cast<int>(QMessageBox::Ok);
    });

    form.Logic().Button_RdFlashClick();

    const QString hints = QStringLiteral("Hint: the port /dev/ttyUSB4 does not exist.\n"
                                         "Hint: serial ports on this machine: /dev/ttyACM0 (Arduino Uno).");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromLatin1(velmora::kRunFailedMessage));
    EXPECT_EQ(boxes[0].informative, hints);
    EXPECT_EQ(boxes[0].format, Qt::PlainText);
    // The box's second text is the smaller one.
    EXPECT_LT(boxes[0].informativeFont.pointSizeF(), boxes[0].textFont.pointSizeF());
    // The memo holds the hints already while the box waits.
    EXPECT_TRUE(boxes[0].memo.endsWith(QStringLiteral("avrdude.exe ended with exit status 1\n") + hints))
        << boxes[0].memo.toStdString();
    EXPECT_EQ(form.Memo_Log->toPlainText(), boxes[0].memo);
    velmora::ResetSelections();
}

}  // namespace
