// Takes the pictures of the README: the About window, the main window with a
// Flash image read from the simulated chip and while a run waits, and the
// fuse dialog for an ATmega8 (also as a read through a boot loader shows
// it). Run it on a real (or virtual) X display: scripts/screenshots.sh.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "fuses/FuseWorkflow.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "screenshots/ScreenshotSupport.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/QtEventLoop.h"
#include "ui/Shape.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

using velmora::testing::ReportSaved;

bool Save(QWidget* window, const QString& path) { return velmora::testing::SaveWindow(window, path); }

// The main window with a long programmer item picked from the list: the box
// shows the item's start, the id the tool gets.
bool SaveLongProgrammer(TFormMain* main, const QString& path)
{
    QComboBox* box = main->ComboBox_PgmType;
    const int index = box->findText(QStringLiteral("ponyser ("), Qt::MatchStartsWith);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return Save(main, path);
}

// The fuse dialog with the tooltip of a bit whose hint is longer than the
// status bar. The tooltip is a window of its own, so the picture is taken
// from the screen.
bool SaveBitTooltip(TFormLockFuse* fuses, const QString& path)
{
    // Room on the right of the mouse, where the tooltip goes.
    fuses->move(120, 120);
    QListWidget* high = fuses->CheckListBox_HFuse;
    const QPoint at = high->visualItemRect(high->item(4)).center();  // bit 3, EESAVE on the ATmega8
    QTest::mouseMove(high->viewport(), at);
    QHelpEvent rest(QEvent::ToolTip, at, high->viewport()->mapToGlobal(at));
    QApplication::sendEvent(high->viewport(), &rest);
    QCoreApplication::processEvents();
    QTest::qWait(200);
    QRect area = fuses->frameGeometry();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits("QTipLabel"))
            area = area.united(window->frameGeometry());
    QPixmap picture = fuses->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool saved = ReportSaved(!QToolTip::text().isEmpty() && picture.save(path), path, picture);
    QToolTip::hideText();
    return saved;
}

// The main window while a run waits, with the indicator's tooltip: a click
// on it or Escape stops the wait. The stand-in takes its time over the
// EEPROM read, so the picture is taken a few passes in; the tooltip is a
// window of its own, so the picture comes from the screen.
bool SaveWaiting(TFormMain* main, const QString& path)
{
    std::ofstream("avrdude-sim.ini", std::ios::binary | std::ios::trunc) << "[board]\ndelay=3000\n";
    bool saved = false;
    bool taken = false;
    const QMetaObject::Connection watch =
        QObject::connect(main, &QWidget::windowTitleChanged, [&](const QString& caption) {
            if (taken || caption != QStringLiteral("1.5s ... "))
                return;
            taken = true;
            TShape* indicator = main->Shape_Indicator;
            const QPoint at = indicator->rect().center();
            QTest::mouseMove(indicator, at);
            QHelpEvent rest(QEvent::ToolTip, at, indicator->mapToGlobal(at));
            QApplication::sendEvent(indicator, &rest);
            QCoreApplication::processEvents();
            QTest::qWait(200);
            // The tooltip reaches past the window's right edge: the window and
            // the tooltip on the window's own background, not the bare screen.
            const QRect frame = main->frameGeometry();
            QRect area = frame;
            QWidget* tip = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->inherits("QTipLabel"))
                    tip = window;
            if (tip != nullptr)
                area = area.united(tip->frameGeometry());
            QPixmap picture(area.size());
            picture.fill(main->palette().color(QPalette::Window));
            {
                QPainter painter(&picture);
                painter.drawPixmap(frame.topLeft() - area.topLeft(),
                                   main->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()));
                if (tip != nullptr)
                    painter.drawPixmap(tip->frameGeometry().topLeft() - area.topLeft(), tip->grab());
            }
            saved = ReportSaved(tip != nullptr && QToolTip::text() == indicator->toolTip() && picture.save(path),
                                path, picture);
            QToolTip::hideText();
        });
    main->move(0, 0);
    main->RadioGroup_ReadEeprom->SetItemIndex(1);
    QTest::mouseClick(main->Button_RdEeprom, Qt::LeftButton);
    QObject::disconnect(watch);
    std::ofstream("avrdude-sim.ini", std::ios::binary | std::ios::trunc) << "[board]\n";
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    velmora::testing::ProgramFolder folder;
    // A program in the simulated chip, so the grid has something to show.
    if (!velmora::testing::PutDemoProgramOnTheChip(folder, 1100))
        return 1;

    velmora::testing::FakeMainView dialogs;
    QtEventLoop events(0.05);
    velmora::PosixToolLauncher launcher;
    VelmoraWindows windows(dialogs, events, launcher);
    if (!windows.Create(folder.WithSeparator() + "velmora"))
        return 1;

    bool ok = Save(windows.FormAbout(), out + QStringLiteral("/about.png"));
    QTest::mouseClick(windows.FormAbout()->Button1, Qt::LeftButton);
    TFormMain* main = windows.FormMain();
    main->ComboBox_PgmType->setEditText(QStringLiteral("usbasp"));
    main->ComboBox_PgmTypeChange();
    QTest::mouseClick(main->Button_AutoDetect, Qt::LeftButton);
    main->RadioGroup_ReadFlash->SetItemIndex(1);
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    ok = Save(main, out + QStringLiteral("/main-window.png")) && ok;
    ok = SaveLongProgrammer(main, out + QStringLiteral("/main-window-long-programmer.png")) && ok;

    TFormLockFuse* fuses = windows.FormLockFuse();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!fuses->isVisible())
            return;
        poll.stop();
        // One change, so the picture shows a value beside the one read: BODEN.
        fuses->ToggleItem(velmora::kLfuseByte, 1);
        QListWidget* high = fuses->CheckListBox_HFuse;
        QTest::mouseMove(high->viewport(), high->visualItemRect(high->item(0)).center());
        ok = Save(fuses, out + QStringLiteral("/fuse-dialog.png")) && ok;
        ok = SaveBitTooltip(fuses, out + QStringLiteral("/fuse-dialog-tooltip.png")) && ok;
        // The same dialog as a use through a boot loader fills it: zeros and the notice.
        fuses->ResetColumns();
        for (int m = 0; m < velmora::kByteMemoryCount; ++m) {
            const auto memory = static_cast<velmora::ByteMemory>(m);
            if (memory == velmora::kLockByte || memory == velmora::kHfuseByte || memory == velmora::kLfuseByte)
                fuses->ShowByteBits(memory, 0x00);
        }
        fuses->ShowReadOnlyNotice(velmora::BootLoaderFuseNotice("arduino"));
        ok = Save(fuses, out + QStringLiteral("/fuse-dialog-boot-loader.png")) && ok;
        fuses->reject();
    });
    poll.start();
    QTest::mouseClick(main->Button_FusesLocks, Qt::LeftButton);
    ok = SaveWaiting(main, out + QStringLiteral("/main-window-waiting.png")) && ok;
    return ok ? 0 : 1;
}
