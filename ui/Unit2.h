#pragma once

#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

// The About window. Created first, it stands for the application: closing
// it ends the program. It has no close box; OK shows the main window.
class TFormAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    // The window OK shows; set once the main window exists.
    void SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }
    // Opens an address with the desktop's default handler (a test replaces it).
    void SetOpenUrl(std::function<bool(const QUrl&)> openUrl) { openUrl_ = std::move(openUrl); }

    QLabel* Label_Version;
    QLabel* Label_gotoweb;
    QLabel* Label_URL;
    QPushButton* Button1;

    void Button1Click();
    void Label_URLClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CentreControls();

    QWidget* mainWindow_ = nullptr;
    std::function<bool(const QUrl&)> openUrl_;
};
