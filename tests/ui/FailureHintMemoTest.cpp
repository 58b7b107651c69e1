// The hints after a failed run land in the main window's memo, below the
// log and the line that says how the tool ended.

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/Runner.h"
#include "ui/Unit1.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

class PortsOfTheTest : public velmora::SerialPortSource {
public:
    std::vector<velmora::SerialPortInfo> ListPorts() override { return {{"/dev/ttyACM0", "Arduino Uno"}}; }
};

TEST(FailureHintMemo, AFailedRunEndsTheMemoWithItsHints)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    FakeMainView dialogs;
    ScriptedToolLauncher launcher;
    TFormMain form(dialogs, dialogs, launcher);
    ASSERT_TRUE(form.FormCreate(folder.WithSeparator() + "velmora"));
    PortsOfTheTest ports;
    form.Logic().SetSerialPortSource(&ports);
    form.RadioGroup_ReadFlash->SetItemIndex(1);  // from Chip
    launcher.script.push_back({"avrdude OS error: cannot open port /dev/ttyUSB4: No such file or directory\n"
                               "avrdude error: unable to open programmer arduino on port /dev/ttyUSB4\n\n"
                               "avrdude done.  Thank you.\n",
                               1, {}, false});

    form.Logic().Button_RdFlashClick();

    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{velmora::kRunFailedMessage}));
    const QStringList lines = form.Memo_Log->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("avrdude.exe ended with exit status 1"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Hint: the port /dev/ttyUSB4 does not exist."));
    EXPECT_EQ(lines[lines.size() - 1], QStringLiteral("Hint: serial ports on this machine: /dev/ttyACM0 (Arduino Uno)."));
    velmora::ResetSelections();
}

}  // namespace
