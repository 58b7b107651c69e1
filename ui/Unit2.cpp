#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "app/About.h"
#include "ui/Fonts.h"

namespace {
constexpr int kClientWidth = 202;
constexpr int kClientHeight = 160;
}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QString::fromLatin1(velmora::kAboutCaption));
    setFont(VelmoraUiFont());
    setFixedSize(kClientWidth, kClientHeight);

    Label_Version = new QLabel(QStringLiteral("ver"), this);
    Label_Version->setObjectName(QStringLiteral("Label_Version"));
    Label_gotoweb = new QLabel(QString::fromLatin1(velmora::kGotoWebText), this);
    Label_gotoweb->setObjectName(QStringLiteral("Label_gotoweb"));
    Label_URL = new QLabel(QString::fromLatin1(velmora::kAuthorUrl), this);
    Label_URL->setObjectName(QStringLiteral("Label_URL"));
    Label_URL->setCursor(Qt::PointingHandCursor);
    QFont urlFont = Label_URL->font();
    urlFont.setUnderline(true);
    Label_URL->setFont(urlFont);
    QPalette urlPalette = Label_URL->palette();
    urlPalette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    Label_URL->setPalette(urlPalette);
    Label_URL->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->resize(75, 25);
    // Enter on the focused OK goes on, as Space does; outside a dialog Qt
    // leaves Enter to buttons that ask for it.
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TFormAbout::Button1Click);

    Label_Version->setText(QString::fromLatin1(velmora::kVersionText));
    CentreControls();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect desktop = screen->availableGeometry();
        move(desktop.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

void TFormAbout::CentreControls()
{
    // Labels size themselves to their text, so each is centred with its own width.
    const int tops[] = {24, 56, 72};
    QLabel* labels[] = {Label_Version, Label_gotoweb, Label_URL};
    for (int i = 0; i < 3; ++i) {
        labels[i]->adjustSize();
        labels[i]->move(velmora::CentredLeft(kClientWidth, labels[i]->width()), tops[i]);
    }
    Button1->move(velmora::CentredLeft(kClientWidth, Button1->width()), 120);
}

void TFormAbout::Button1Click()
{
    if (mainWindow_ != nullptr)
        mainWindow_->show();
    hide();
}

void TFormAbout::Label_URLClick()
{
    // A desktop without a browser is not the program's failure: nothing is reported.
    if (openUrl_)
        (void)openUrl_(QUrl(Label_URL->text()));
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    // A click is the left button let go over the address, as with a button:
    // another button, or letting go elsewhere, opens nothing.
    if (watched == Label_URL && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && Label_URL->rect().contains(mouse->position().toPoint()))
            Label_URLClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormAbout::closeEvent(QCloseEvent* event)
{
    // The About window is the application's main window: closing it ends the program.
    event->accept();
    QCoreApplication::quit();
}
