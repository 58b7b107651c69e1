#pragma once

#include <cstdint>
#include <string>

#include "seams/Dialogs.h"
#include "seams/EventLoop.h"
#include "seams/StatusSurface.h"
#include "buffers/MemoryBuffer.h"

namespace velmora {

// True for names ending in ".hex", ".eep" or ".e2p" (case-sensitive); every
// other name is a raw binary file.
[[nodiscard]] bool IsHexFileName(const std::string& name);

// Loading and saving memory images as Intel HEX or raw binary files.
class ImageFiles {
public:
    ImageFiles(StatusSurface& status, Dialogs& dialogs, EventLoop& events);

    // Reads the file into the buffer's array and refills its grid. Returns the
    // new loaded length (1 or more), or -1 when the file could not be opened,
    // did not fit or could not be read whole. The caller stores the result as
    // the buffer's loaded length. HEX records of types 02 and 04 move the
    // addresses of the data records after them (for an EEPROM buffer, those
    // of avr-objcopy's EEPROM section count from 0); a data byte past the
    // array stops the read as an error.
    [[nodiscard]] std::int32_t LoadImageFile(const std::string& name, MemoryBuffer& buffer);
    // True when the last load reported a failure: a HEX file with an error
    // returns what it stored before the error, which is no success.
    [[nodiscard]] bool LastLoadFailed() const { return lastLoadFailed_; }

    // Writes the loaded bytes, trailing 0xFF trimmed (a negative loaded
    // length saves as empty); false when the file could not be created or
    // written. Intel HEX images beyond 64 KiB carry a type 04 record before
    // each further 64 KiB.
    bool SaveImageFile(const std::string& name, MemoryBuffer& buffer);

    // True while a HEX read or write is processing window events; no other
    // load or save starts then.
    [[nodiscard]] bool Busy() const { return busy_; }

private:
    StatusSurface& status_;
    Dialogs& dialogs_;
    EventLoop& events_;
    bool busy_ = false;
    bool lastLoadFailed_ = false;
};

}  // namespace velmora
