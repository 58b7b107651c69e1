// The demo's tour for a machine without a display, run over the real
// windows against the stand-in tool in a program folder.

#include "ui/DemoTour.h"

#include <gtest/gtest.h>

#include <sstream>

#include <QImage>
#include <QMessageBox>

#include "catalog/Selections.h"
#include "tests/support/ProgramFolder.h"
#include "tests/ui/LoopUntilToolEnds.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/QtDialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

using velmora::testing::ProgramFolder;

TEST(DemoTour, EachStepLeavesAPictureOfItsWindowAndTheTourEnds)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    std::ostringstream out;
    QtDialogs dialogs;
    dialogs.SetModalRun(TourAnswers(out));
    velmora::PosixToolLauncher launcher;
    velmora::testing::LoopUntilToolEnds events{launcher};
    VelmoraWindows windows(dialogs, events, launcher);
    ASSERT_TRUE(windows.Create(folder.WithSeparator() + "velmora"));

    const std::string pictures = folder.WithSeparator() + "tour";
    EXPECT_TRUE(RunDemoTour(windows, pictures, out)) << out.str();

    struct Step {
        const char* file;
        QWidget* window;
    };
    const Step steps[] = {
        {"1-about.png", windows.FormAbout()},     {"2-main-window.png", windows.FormMain()},
        {"3-autodetect.png", windows.FormMain()}, {"4-read-flash.png", windows.FormMain()},
        {"5-fuse-dialog.png", windows.FormLockFuse()},
    };
    for (const Step& step : steps) {
        const std::string path = pictures + "/" + step.file;
        QImage picture(QString::fromStdString(path));
        EXPECT_FALSE(picture.isNull()) << path;
        EXPECT_EQ(picture.size(), step.window->size() * picture.devicePixelRatio()) << path;
        EXPECT_NE(out.str().find(path), std::string::npos) << "the tour says where " << step.file << " is";
    }
    EXPECT_EQ(velmora::PartId, "m8");  // AutoDetect found the simulated ATmega8
    EXPECT_FALSE(windows.FormMain()->isVisible());
    EXPECT_FALSE(windows.FormLockFuse()->isVisible());
    EXPECT_TRUE(folder.Exists("velmora.ini"));
}

TEST(DemoTour, AMessageNobodyCanAnswerIsPrintedAndTheTourGoesOn)
{
    std::ostringstream out;
    QtDialogs dialogs;
    dialogs.SetModalRun(TourAnswers(out));
    dialogs.ShowMessage("Cannot open the file 'x.hex' for reading!");
    EXPECT_FALSE(dialogs.AskYesNo("Erase entire chip.\nAre you sure?"));
    EXPECT_FALSE(dialogs.ChooseFile("Open", "All files (*.*)|*.*", "x.hex", "/").has_value());
    EXPECT_NE(out.str().find("message: Cannot open the file 'x.hex' for reading!"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("message: Erase entire chip."), std::string::npos) << out.str();
}

}  // namespace
