#include "ui/DemoTour.h"

#include <functional>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include "ui/Application.h"
#include "ui/QtDialogs.h"
#include "ui/Shape.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

class Tour {
public:
    Tour(const std::string& folder, std::ostream& out) : folder_(QString::fromStdString(folder)), out_(out) {}

    // Saves the picture of one step; a step whose picture could not be saved fails the tour.
    void Picture(QWidget* window, const char* name, const char* what)
    {
        QCoreApplication::processEvents();
        const QString path = QDir(folder_).absoluteFilePath(QString::fromLatin1(name));
        const bool saved = window->grab().save(path);
        out_ << (saved ? "  " : "  could not save ") << path.toStdString() << "  (" << what << ")\n";
        ok_ = ok_ && saved;
    }

    void Expect(bool condition, const char* failure)
    {
        if (!condition) {
            out_ << "  step failed: " << failure << "\n";
            ok_ = false;
        }
    }

    [[nodiscard]] bool MakeFolder() { return QDir().mkpath(folder_); }
    [[nodiscard]] bool Ok() const { return ok_; }

private:
    QString folder_;
    std::ostream& out_;
    bool ok_ = true;
};

// The mouse resting on a bit, so the picture shows the status bar's hint.
void PointAt(QListWidget* list, int item)
{
    const QPoint at = list->visualItemRect(list->item(item)).center();
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
}

}  // namespace

ModalRun TourAnswers(std::ostream& out)
{
    return [&out](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            out << "  message: " << box->text().toStdString() << "\n";
        return static_cast<int>(QDialog::Rejected);
    };
}

bool RunDemoTour(VelmoraWindows& windows, const std::string& folder, std::ostream& out)
{
    Tour tour(folder, out);
    if (!tour.MakeFolder()) {
        out << "Cannot create the folder " << folder << "\n";
        return false;
    }
    TFormAbout* about = windows.FormAbout();
    TFormMain* main = windows.FormMain();
    TFormLockFuse* fuses = windows.FormLockFuse();
    out << "The tour's pictures:\n";

    tour.Picture(about, "1-about.png", "the About window");

    about->Button1->click();
    tour.Expect(main->isVisible(), "OK in the About window did not show the main window");
    tour.Picture(main, "2-main-window.png", "the main window");

    main->Button_AutoDetect->click();
    tour.Expect(main->Shape_Indicator->Fill() == velmora::IndicatorColour::Lime, "AutoDetect found no part");
    tour.Picture(main, "3-autodetect.png", "AutoDetect selected the part on the board");

    main->RadioGroup_ReadFlash->SetItemIndex(1);  // from Chip
    main->Button_RdFlash->click();
    tour.Expect(main->Shape_Indicator->Fill() == velmora::IndicatorColour::Lime, "Read Flash failed");
    tour.Picture(main, "4-read-flash.png", "Flash read from the chip");

    // The fuse dialog is modal: its picture is taken from inside its own
    // loop, as the loop's first event, and Cancel ends it.
    bool dialogShown = false;
    fuses->SetModalRun([&](QDialog& dialog) {
        QMetaObject::invokeMethod(
            &dialog,
            [&] {
                dialogShown = dialog.isVisible();
                PointAt(fuses->CheckListBox_HFuse, 0);
                tour.Picture(fuses, "5-fuse-dialog.png", "the lock and fuse bits read from the chip");
                fuses->Button_Cancel->click();
            },
            Qt::QueuedConnection);
        return dialog.exec();
    });
    main->Button_FusesLocks->click();
    fuses->SetModalRun(ExecModal);
    tour.Expect(dialogShown, "the fuse dialog did not open");

    tour.Expect(main->close(), "the main window did not close");
    return tour.Ok();
}
