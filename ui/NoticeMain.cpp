// velmora-notice: the message box the launcher shows when Velmora cannot
// start at all (no avrdude installed) and nobody reads the terminal. Its one
// argument is the text; it is shown as plain text, never as markup.

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), QString::fromLocal8Bit(argv[1]),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 0;
}
