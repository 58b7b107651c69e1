#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "seams/Clock.h"
#include "seams/Dialogs.h"
#include "seams/EventLoop.h"
#include "seams/StatusSurface.h"
#include "buffers/MemoryBuffer.h"

namespace velmora {

// Every image a run read from the chip or wrote to it, kept without another
// tool run in a folder of files named by time, part, memory, direction and
// size: "20261222-101503-042_m328p_flash_read_32768.hex". Flash and EEPROM
// images are Intel HEX, the lock and fuse bytes a short text. The newest
// kKept files stay; older ones are deleted as new ones come.
//
// The history never disturbs an operation: every file-system call reports
// through an error code, and a record that cannot be made (a name too long,
// a folder that may not be searched, a link loop) is skipped with one line
// in the memo. Each record is written whole to a temporary name and only
// then given its own, which it never takes from anything already there (a
// link included), so no file of the history is half written and none is
// written outside the folder.
class ChipHistory {
public:
    static constexpr std::size_t kKept = 200;
    static constexpr const char* kFolderName = "history";
    static constexpr const char* kFuseMemory = "fuses";

    struct Entry {
        std::string path;       // the file
        std::string stamp;      // "20261222-101503-042" (UTC), the name's first field
        std::string part;
        std::string memory;     // "flash", "eeprom" or kFuseMemory
        bool written = false;   // false: read from the chip
        std::int64_t size = 0;  // bytes of the image
        std::chrono::system_clock::time_point time;
        int sequence = 0;       // of records within the same millisecond

        [[nodiscard]] bool IsImage() const { return memory != kFuseMemory; }
    };

    explicit ChipHistory(Clock& clock, std::string folder = kFolderName);

    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    [[nodiscard]] const std::string& Folder() const { return folder_; }
    // The memo, where a record that could not be kept is said; none: silent.
    void SetStatus(StatusSurface* status) { status_ = status; }

    // Keeps an image of `length` bytes. False when the file could not be
    // written; the memo then says why in one line.
    bool RecordImage(const std::string& part, const std::string& memory, bool written, const std::uint8_t* bytes,
                     std::int32_t length);
    // Keeps lock and fuse bytes as lines "hfuse: 0xd9".
    bool RecordBytes(const std::string& part, bool written, const std::string& text, std::int64_t byteCount);

    // Every kept file, newest first; with imagesOnly, the Flash and EEPROM images.
    [[nodiscard]] std::vector<Entry> Entries(bool imagesOnly = false) const;

    // Loads a kept image into the buffer as a file load does and gives the
    // new loaded length: the size its name gives. -1, with a message, for a
    // file that is cut short (no end record), does not parse or holds more
    // than that size. Images the HEX writer saved without their trailing
    // 0xFF bytes get them back.
    [[nodiscard]] std::int32_t LoadImage(const Entry& entry, MemoryBuffer& buffer, Dialogs& dialogs,
                                         EventLoop& events) const;

    // The local time of an entry as "2026-12-22 11:15:03".
    [[nodiscard]] static std::string LocalTimeText(const Entry& entry);
    // Parses a file name; nothing for files that are not the history's.
    [[nodiscard]] static std::optional<Entry> ParseName(const std::string& folder, const std::string& fileName);

private:
    // Names the record and has `create` write it there (0, EEXIST for a name
    // that is taken, or another errno value); says in the memo what was not
    // kept and why.
    bool Keep(const std::string& what, const std::string& part, const std::string& memory, bool written,
              std::int64_t size, const char* extension, const std::function<int(const std::string&)>& create);
    // Deletes the oldest records beyond kKept, never `kept`; now is the
    // time `kept` was stamped with.
    void Prune(const std::string& kept, std::chrono::system_clock::time_point now) const;

    Clock& clock_;
    std::string folder_;
    StatusSurface* status_ = nullptr;
    // Records within one millisecond count up from the stamp of the first.
    std::string lastStamp_;
    int sequence_ = 0;
};

// The system's clock.
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
};

}  // namespace velmora
