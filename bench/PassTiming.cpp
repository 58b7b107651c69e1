// How long a run's passes last and what Velmora costs beyond them, on the
// real windows with the real event loop and the stand-in tool, beside the
// same tool runs started directly. Not a test and no Google Benchmark: every
// figure is a wall-clock time of the whole program. Run it on the display the
// user has (scripts/pass-timing.sh runs it on a virtual X display):
//
//   pass_timing [passes] [repeats]
//
// 1. A run whose tool never answers, for `passes` passes (default 100), then
//    cancelled: the length of each pass, from one caption to the next.
// 2. Operations against a tool that takes 0 or 1000 ms per memory, each
//    `repeats` times (default 5): the wall time of the click, the passes the
//    description allows for it (100 ms before the first read of each run,
//    600 ms for each further pass), what is left (Velmora's own cost), and
//    the same tool runs started directly.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "catalog/Selections.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventLoop.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The real launcher, keeping each run's arguments.
class RecordingLauncher : public velmora::ToolLauncher {
public:
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& logFile) override
    {
        starts.push_back(arguments);
        return real.Start(program, arguments, logFile);
    }
    bool Running() override { return real.Running(); }
    std::optional<int> ExitStatus() override { return real.ExitStatus(); }
    std::optional<int> EndSignal() override { return real.EndSignal(); }
    int StartError() const override { return real.StartError(); }
    void Stop() override { real.Stop(); }

    velmora::PosixToolLauncher real;
    std::vector<std::vector<std::string>> starts;
};

// The tool started directly with the same arguments, its error output
// discarded; the wall time from the start to its exit.
double RunDirectly(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words{"./avrdude.exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    velmora::testing::SpawnOptions quiet;
    quiet.errorFile = "/dev/null";
    const auto start = Clock::now();
    const pid_t pid = velmora::testing::Spawn(words, quiet);
    if (pid < 0)
        return -1;
    (void)velmora::testing::Reap(pid);
    return Ms(Clock::now() - start);
}

void WriteBoard(const std::string& settings)
{
    std::ofstream("avrdude-sim.ini", std::ios::binary | std::ios::trunc) << "[board]\n" << settings;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int passes = argc > 1 ? std::atoi(argv[1]) : 100;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;

    // The stand-in tool and the demo catalog in a program folder of their
    // own, which is the current directory while it lives.
    const velmora::testing::ProgramFolder folder;

    QtDialogs dialogs;
    // Every box answered at once: Yes to a question, OK to a message.
    dialogs.SetModalRun([](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        return box != nullptr && box->button(QMessageBox::Yes) != nullptr ? int(QMessageBox::Yes)
                                                                          : int(QDialog::Rejected);
    });
    QtEventLoop events;
    RecordingLauncher launcher;
    VelmoraWindows windows(dialogs, events, launcher);
    if (!windows.Create(folder.WithSeparator() + "velmora"))
        return 1;
    windows.FormAbout()->Button1->click();
    TFormMain* main = windows.FormMain();
    windows.FormLockFuse()->SetModalRun([](QDialog&) { return int(QDialog::Rejected); });
    for (int i = 0; i < main->ComboBox_McuType->count(); ++i)
        if (main->ComboBox_McuType->itemText(i).startsWith(QStringLiteral("m8 (")))
            main->ComboBox_McuType->setCurrentIndex(i);
    main->ComboBox_McuTypeChange();
    main->ComboBox_Port->setCurrentIndex(2);  // usb
    main->ComboBox_PortChange();
    main->RadioGroup_ReadFlash->SetItemIndex(1);  // from Chip

    std::vector<Clock::time_point> captions;
    std::function<void()> onCaption;
    // A pass that did not decide its run ends with its progress caption
    // ("1.5s ... "); the file loads and saves set the window's own caption.
    QObject::connect(main, &QWidget::windowTitleChanged, [&](const QString& caption) {
        if (!caption.endsWith(QStringLiteral("s ... ")))
            return;
        captions.push_back(Clock::now());
        if (onCaption)
            onCaption();
    });

    // 1. The passes of a run that never ends.
    WriteBoard("hang=1\n");
    captions.clear();
    onCaption = [&] {
        if (static_cast<int>(captions.size()) > passes)
            main->Shape_IndicatorMouseUp();
    };
    main->Button_RdFlashClick();
    onCaption = nullptr;
    std::vector<double> lengths;
    for (std::size_t i = 1; i < captions.size(); ++i)
        lengths.push_back(Ms(captions[i] - captions[i - 1]));
    std::sort(lengths.begin(), lengths.end());
    if (lengths.empty())
        return 1;
    std::printf("pass length over %zu passes: median %.2f ms, min %.2f, max %.2f; %zu passes took %.1f ms in all\n",
                lengths.size(), Median(lengths), lengths.front(), lengths.back(), lengths.size(),
                Ms(captions.back() - captions.front()));

    // 2. Operations, against the tool run directly.
    struct Operation {
        const char* name;
        std::function<void()> click;
    };
    const Operation operations[] = {
        {"Read Flash (from Chip)", [&] { main->Button_RdFlashClick(); }},
        {"Fuses / Lock-bits (read)", [&] { main->Button_FusesLocksClick(); }},
        {"Calibr.and Signat.", [&] { main->Button_CalibSigClick(); }},
        {"Erase Chip", [&] { main->Button_EraseClick(); }},
    };
    std::printf("\n%-26s %6s %5s %6s %12s %12s %12s %12s\n", "operation", "delay", "runs", "passes",
                "Velmora ms", "passes ms", "own cost ms", "tool alone");
    for (const int delay : {0, 1000}) {
        WriteBoard("delay=" + std::to_string(delay) + "\n");
        for (const Operation& operation : operations) {
            std::vector<double> walls, costs, tools;
            std::size_t runs = 0, extraPasses = 0;
            for (int r = 0; r < repeats; ++r) {
                launcher.starts.clear();
                captions.clear();
                const auto start = Clock::now();
                operation.click();
                const double wall = Ms(Clock::now() - start);
                runs = launcher.starts.size();
                extraPasses = captions.size();
                // Each run reads first 100 ms after its start; each pass that
                // did not decide adds 600 ms (and one caption).
                const double described = 100.0 * static_cast<double>(runs) + 600.0 * static_cast<double>(extraPasses);
                walls.push_back(wall);
                costs.push_back(wall - described);
                double tool = 0;
                for (const auto& arguments : launcher.starts)
                    tool += RunDirectly(arguments);
                tools.push_back(tool);
            }
            std::printf("%-26s %6d %5zu %6zu %12.1f %12.1f %12.1f %12.1f\n", operation.name, delay, runs,
                        runs + extraPasses, Median(walls), Median(walls) - Median(costs), Median(costs),
                        Median(tools));
        }
    }
    main->close();
    return 0;
}
