#include "ui/Unit2.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/About.h"

namespace {

TEST(TFormAbout, ShowsItsVersionCentredAndHasNoCloseBox)
{
    TFormAbout about;
    EXPECT_EQ(about.objectName(), QStringLiteral("FormAbout"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Velmora"));
    EXPECT_EQ(about.size(), QSize(202, 160));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(about.Label_Version->text(), QStringLiteral("Version 2012-10-10"));
    EXPECT_EQ(about.Label_gotoweb->text(), QStringLiteral("Latest version is always available at:"));
    EXPECT_EQ(about.Button1->text(), QStringLiteral("OK"));
    for (QWidget* control : std::initializer_list<QWidget*>{about.Label_Version, about.Label_gotoweb,
                                                            about.Label_URL, about.Button1})
        EXPECT_EQ(control->x(), (202 - control->width()) / 2) << control->objectName().toStdString();
    EXPECT_EQ(about.Label_Version->y(), 24);
    EXPECT_EQ(about.Label_gotoweb->y(), 56);
    EXPECT_EQ(about.Label_URL->y(), 72);
    EXPECT_EQ(about.Button1->y(), 120);
    EXPECT_TRUE(about.Label_URL->font().underline());
    EXPECT_EQ(about.Label_URL->cursor().shape(), Qt::PointingHandCursor);
}

TEST(TFormAbout, OkSwapsItForTheMainWindow)
{
    TFormAbout about;
    QWidget mainWindow;
    about.SetMainWindow(&mainWindow);
    about.show();
    QTest::mouseClick(about.Button1, Qt::LeftButton);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(about.isVisible());

    // From the keyboard: Enter on the focused OK does the same.
    mainWindow.hide();
    about.show();
    about.Button1->setFocus();
    QTest::keyClick(about.Button1, Qt::Key_Return);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(about.isVisible());
}

TEST(TFormAbout, TheAddressOpensThroughTheDesktopAndAFailureSaysNothing)
{
    TFormAbout about;
    QList<QUrl> opened;
    about.SetOpenUrl([&](const QUrl& url) {
        opened << url;
        return false;  // no browser: still nothing to report
    });
    about.show();
    QTest::mouseClick(about.Label_URL, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(velmora::kAuthorUrl)));
    EXPECT_TRUE(about.isVisible());

    // Only a left click on the address itself counts.
    QTest::mouseClick(about.Label_URL, Qt::RightButton);
    QTest::mouseClick(about.Label_URL, Qt::MiddleButton);
    QTest::mousePress(about.Label_URL, Qt::LeftButton);
    QTest::mouseRelease(about.Label_URL, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
