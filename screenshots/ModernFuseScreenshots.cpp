// Takes the pictures of the fuse dialog of UPDI and TPI parts for the docs:
// an ATtiny1614 with its settings by name as avrdude 7.3 answers, the same
// part with Debian's avrdude 7.1 (bits), an AVR128DA48 as it shows after a
// write, and the guard's warning before the reset pin becomes GPIO. The
// answers are avrdude 7.3's own where this build folder has it (its probe,
// "config -a -v -v"), else the recorded ones in tests/fuses/fixtures. Run it
// on a real (or virtual) X display: scripts/screenshots.sh.

#include <iostream>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QMessageBox>
#include <QTimer>

#include "fuses/ConfigScript.h"
#include "fuses/ModernFuseModel.h"
#include "fuses/ModernGuard.h"
#include "screenshots/ScreenshotSupport.h"
#include "tests/support/RecordedAnswers.h"
#include "ui/ModernFuseForm.h"
#include "ui/QtDialogs.h"

namespace {

using velmora::testing::SaveWindow;

// What Velmora's probe asks of avrdude 7.3 for a part, or the recorded answer.
velmora::ConfigScript SettingsOf(const char* part, const char* recorded)
{
    const QString tool = QStringLiteral(VELMORA_AVRDUDE73);
    if (QFileInfo::exists(tool)) {
        QProcess probe;
        probe.start(tool, {QStringLiteral("-c"), QStringLiteral("dryrun"), QStringLiteral("-p"),
                           QString::fromLatin1(part), QStringLiteral("-T"), QStringLiteral("config -a -v -v")});
        if (probe.waitForFinished(30000) && probe.exitCode() == 0)
            return velmora::ParseConfigScript(probe.readAllStandardOutput().toStdString());
    }
    return velmora::ParseConfigScript(velmora::testing::RecordedAnswer(recorded));
}

std::size_t Fuse(const velmora::ModernFuseModel& model, const char* memory)
{
    for (std::size_t i = 0; i < model.Fuses().size(); ++i)
        if (model.Fuses()[i].memory.name == memory)
            return i;
    return 0;
}

std::size_t Setting(const velmora::ModernFuse& fuse, const char* name)
{
    for (std::size_t i = 0; i < fuse.settings.size(); ++i)
        if (fuse.settings[i].name == name)
            return i;
    return 0;
}

// The values of a chip as it comes from the factory (the recorded answers).
void ReadFactoryValues(velmora::ModernFuseModel& model, bool dx)
{
    for (const velmora::ModernFuse& fuse : model.Fuses()) {
        std::uint32_t value = 0;
        if (fuse.memory.name == "fuse2")
            value = dx ? 0x00 : 0x7E;
        else if (fuse.memory.name == "fuse5")
            value = dx ? 0xC0 : 0xF6;
        else if (fuse.memory.name == "fuse6")
            value = dx ? 0x00 : 0xFF;
        model.SetRead(fuse.memory.name, value);
    }
    if (model.Lock())
        model.SetRead(model.Lock()->memory.name, dx ? 0x5CC5C55C : 0xC5);
}

bool Picture(velmora::ModernFuseModel& model, const std::string& note, const QString& path)
{
    TFormModernFuses dialog;
    dialog.Fill(model, note);
    dialog.show();
    return SaveWindow(&dialog, path);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    const velmora::ConfDetails& details = velmora::testing::DebianDetails();
    if (details.parts.empty()) {
        std::cerr << "Debian's /etc/avrdude.conf is needed for these pictures\n";
        return 1;
    }
    bool ok = true;

    // ATtiny1614 with avrdude 7.3's names; the BOD level changed to 2.6 V.
    velmora::ModernFuseModel tiny(*details.FindPart("t1614"), SettingsOf("t1614", "7.3-t1614-config-a-vv.log"));
    ReadFactoryValues(tiny, false);
    const std::size_t bodcfg = Fuse(tiny, "fuse1");
    (void)tiny.SetSetting(bodcfg, Setting(tiny.Fuses()[bodcfg], "bodlevel"), 2);
    (void)tiny.SetSetting(bodcfg, Setting(tiny.Fuses()[bodcfg], "bodactive"), 1);
    ok = Picture(tiny, "", out + QStringLiteral("/modern-fuses-t1614.png")) && ok;

    // The same part with Debian's avrdude 7.1: bits, and the reset pin by name.
    velmora::ModernFuseModel bits(*details.FindPart("t1614"),
                                  velmora::ParseConfigScript(velmora::testing::RecordedAnswer("7.1-t1614-config-T.log")));
    ReadFactoryValues(bits, false);
    ok = Picture(bits, "", out + QStringLiteral("/modern-fuses-t1614-bits.png")) && ok;

    // AVR128DA48 after a write, read again.
    velmora::ModernFuseModel da(*details.FindPart("avr128da48"),
                                SettingsOf("avr128da48", "7.3-avr128da48-config-a.log"));
    ReadFactoryValues(da, true);
    da.SetRead("fuse1", 0x40);  // the BOD level written: 2.7 V
    ok = Picture(da, "Written and read again: bodcfg 0x40.", out + QStringLiteral("/modern-fuses-avr128da48.png")) &&
         ok;

    // The guard's warning before the reset pin of the ATtiny1614 becomes GPIO.
    velmora::ModernFuseModel risky(*details.FindPart("t1614"), SettingsOf("t1614", "7.3-t1614-config-a-vv.log"));
    ReadFactoryValues(risky, false);
    const std::size_t syscfg0 = Fuse(risky, "fuse5");
    (void)risky.SetSetting(syscfg0, Setting(risky.Fuses()[syscfg0], "rstpincfg"), 0);
    (void)risky.SetLock(velmora::LockChoice::Locked);
    QtDialogs dialogs;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            ok = false;
            return;
        }
        ok = SaveWindow(box, out + QStringLiteral("/modern-guard-warning.png")) && ok;
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->button(QMessageBox::No)->click();
    });
    (void)dialogs.AskWarning(velmora::ModernWarningText(velmora::ModernGuardWarnings(risky)));
    return ok ? 0 : 1;
}
