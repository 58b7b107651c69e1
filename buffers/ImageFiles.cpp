#include "buffers/ImageFiles.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/BusyScope.h"
#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/ImageFileIo.h"
#include "buffers/IntelHex.h"

namespace velmora {

bool IsHexFileName(const std::string& name)
{
    if (name.size() <= 4)
        return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot - 1 != 3)
        return false;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    return extension == "hex" || extension == "eep" || extension == "e2p";
}

ImageFiles::ImageFiles(StatusSurface& status, Dialogs& dialogs, EventLoop& events)
    : status_(status), dialogs_(dialogs), events_(events)
{
}

std::int32_t ImageFiles::LoadImageFile(const std::string& name, MemoryBuffer& buffer)
{
    // Reached from an event processed by a HEX read or write under way: the
    // buffer stays as it is.
    if (busy_)
        return buffer.loadedLength;

    ResetCaption(status_);
    lastLoadFailed_ = false;
    const std::unique_ptr<ImageInput> file = ImageInput::Open(name);
    if (!file) {
        lastLoadFailed_ = true;
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("Cannot open the file '" + name + "' for reading!");
        return -1;
    }
    buffer.hexFile = IsHexFileName(name);

    if (buffer.hexFile) {
        // The records go straight into the array, and the grid, which shows
        // the array in place, shows them as they come; every HEX load, good
        // or not, ends with a fill.
        IntelHexReader reader(buffer.bytes, buffer.capacity, buffer.memory, events_);
        {
            BusyScope busy(busy_);
            file->ReadText(reader);
        }
        if (reader.Status() != HexStatus::Ok) {
            lastLoadFailed_ = true;
        status_.SetIndicatorFill(IndicatorColour::Red);
            dialogs_.ShowMessage("Error in hex-file!");
        }
        return FillGrid(buffer, static_cast<std::int32_t>(reader.Length()));
    }

    const std::int64_t size = file->Size();
    const std::int64_t capacity = buffer.bytes ? buffer.capacity : 0;
    if (size > capacity) {
        lastLoadFailed_ = true;
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("File '" + name + "' (" + std::to_string(size) + " bytes) does not fit into " +
                             std::to_string(buffer.capacity) + "-bytes buffer!");
        return -1;
    }
    // A read that fails half way leaves the grid as it was, so it keeps its own
    // copy of the bytes it shows before any arrives.
    if (buffer.grid)
        buffer.grid->KeepShownBytes();
    const std::size_t got = size > 0 ? file->ReadBytes(buffer.bytes, static_cast<std::size_t>(size)) : 0;
    if (got < static_cast<std::size_t>(size)) {
        // What did arrive stays in the array; the grid keeps its old texts.
        lastLoadFailed_ = true;
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("Problem while reading file '" + name + "':\nRead " + std::to_string(got) +
                             " bytes instead of expected " + std::to_string(size));
        return -1;
    }
    return FillGrid(buffer, static_cast<std::int32_t>(size));
}

bool ImageFiles::SaveImageFile(const std::string& name, MemoryBuffer& buffer)
{
    if (busy_)
        return false;

    ResetCaption(status_);
    status_.SetIndicatorFill(IndicatorColour::Yellow);
    status_.Repaint();

    const std::unique_ptr<ImageOutput> file = ImageOutput::Create(name);
    if (!file) {
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("Cannot open the file '" + name + "' for writing!");
        return false;
    }

    // -1 after a failed load saves as an empty image.
    std::int64_t n = buffer.bytes ? std::clamp<std::int64_t>(buffer.loadedLength, 0, buffer.capacity) : 0;
    while (n - 1 > 0 && buffer.bytes[n - 1] == 0xFF)
        --n;
    buffer.hexFile = IsHexFileName(name);

    if (buffer.hexFile) {
        BusyScope busy(busy_);
        IntelHexWriter writer(buffer.bytes, n, events_);
        file->WriteText(writer);
    } else if (n > 0) {
        file->WriteBytes(buffer.bytes, static_cast<std::size_t>(n));
    }

    if (!file->Close()) {
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("Problem while writing file '" + name + "'!");
        return false;
    }
    status_.SetIndicatorFill(IndicatorColour::Lime);
    return true;
}

}  // namespace velmora
