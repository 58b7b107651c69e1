// Prints how much the process's memory grows when the Flash grid window shows
// a full 256 KiB image: the resident set (from /proc/self/statm) with the
// image in the buffer and an empty grid, and again after the fill, a paint of
// the top and a paint of the bottom of the 16,384 rows. Runs offscreen.

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <unistd.h>

#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/MemoryBuffer.h"
#include "ui/HexGridModel.h"
#include "ui/HexGridView.h"

namespace {

double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    velmora::GridModel flashGrid(velmora::kFlashGridInitialRows);
    velmora::GridModel eepromGrid(velmora::kEepromGridInitialRows);
    HexGridModel model(flashGrid, velmora::FlashBuffer);
    HexGridView view(velmora::FlashBuffer);
    view.setModel(&model);
    view.resize(475, 300);
    velmora::SetUpBuffers(flashGrid, eepromGrid);
    for (int i = 0; i < velmora::kFlashCapacity; ++i)
        velmora::FlashBuffer.bytes[i] = static_cast<std::uint8_t>(i * 7);
    (void)view.grab();
    const double empty = ResidentMegabytes();

    velmora::FlashBuffer.loadedLength = velmora::FillGrid(velmora::FlashBuffer, velmora::kFlashCapacity);
    (void)view.grab();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    (void)view.grab();
    const double full = ResidentMegabytes();

    std::printf("grid window with %d rows: resident set %.2f MB with the grid empty, %.2f MB with the "
                "full image shown and painted at its top and bottom: +%.2f MB (target within 20 MB)\n",
                model.rowCount(), empty, full, full - empty);
    return 0;
}
