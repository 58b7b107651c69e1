#include "screenshots/ScreenshotSupport.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include "tests/support/ProgramFolder.h"

namespace velmora::testing {

bool ReportSaved(bool saved, const QString& path, const QPixmap& picture)
{
    std::cout << (saved ? "saved " : "could not save ") << path.toStdString() << " (" << picture.width() << "x"
              << picture.height() << ")\n";
    return saved;
}

bool SaveWindow(QWidget* window, const QString& path)
{
    QCoreApplication::processEvents();
    QTest::qWait(200);
    const QPixmap picture = window->grab();
    return ReportSaved(picture.save(path), path, picture);
}

bool PutDemoProgramOnTheChip(const ProgramFolder& folder, int length)
{
    {
        std::vector<unsigned char> program;
        const char text[] = "Velmora demo image: blink the LED on PB5 every 500 ms. ";
        for (int i = 0; i < length; ++i)
            program.push_back(i % 7 == 0 ? static_cast<unsigned char>(i) : static_cast<unsigned char>(text[i % 55]));
        std::ofstream seed(folder.Path() / "seed.bin", std::ios::binary);
        seed.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    }
    // A fixed command line in the folder that is the current directory.
    return std::system("./avrdude.exe -c usbasp -P usb -p m8 -U flash:w:seed.bin:r 2>/dev/null") == 0;
}

}  // namespace velmora::testing
