#include "buffers/ImageFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buffers/GridModel.h"
#include "buffers/HexDecode.h"
#include "buffers/HexGrid.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A HEX line must fit a buffer of 2000 characters; longer lines are an error
// rather than a record split in two.
constexpr std::size_t kMaxLineLength = 1999;
constexpr std::size_t kReadChunk = 1 << 16;
// A file below this size (a HEX image of the largest Flash is about 1 MB)
// is read whole in one call; larger ones in chunks.
constexpr std::size_t kWholeReadLimit = std::size_t{1} << 22;
constexpr std::size_t kWriteChunk = 1 << 18;
constexpr std::int64_t kHexSegment = 0x10000;
constexpr int kBytesPerRecord = 32;

// ":" count address type, up to 255 data bytes, checksum, CR LF.
constexpr std::size_t kLongestRecordLine = 1 + 2 * (4 + 255 + 1) + 2;

// Reads a text file through a fixed buffer, so that neither a huge file nor a
// line without end costs more than the buffer.
class LineReader {
public:
    enum class Result { Line, TooLong };

    // size: the file's size when it was opened.
    LineReader(int fd, std::int64_t size)
        : fd_(fd), capacity_(BufferSize(size)), block_(new char[capacity_ + kBufferAlignment])
    {
        void* start = block_.get();
        std::size_t room = capacity_ + kBufferAlignment;
        buffer_ = static_cast<char*>(std::align(kBufferAlignment, capacity_, start, room));
    }

    // True when no character is left.
    bool AtEnd()
    {
        if (begin_ == end_ && !eof_)
            Refill();
        return begin_ == end_;
    }

    // The next line without its line feed. Call only when !AtEnd().
    Result Next(std::string_view& line)
    {
        for (;;) {
            const char* start = buffer_ + begin_;
            const std::size_t available = end_ - begin_;
            if (const void* lf = std::memchr(start, '\n', available)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
                if (length > kMaxLineLength)
                    return Result::TooLong;
                line = {start, length};
                begin_ += length + 1;
                return Result::Line;
            }
            if (available > kMaxLineLength)
                return Result::TooLong;
            if (eof_) {
                line = {start, available};
                begin_ = end_;
                return Result::Line;
            }
            Refill();
        }
    }

    // At least wanted characters from the current position, unless the file
    // ends before; returns how many there are.
    std::size_t Ensure(std::size_t wanted)
    {
        while (end_ - begin_ < wanted && !eof_)
            Refill();
        return end_ - begin_;
    }
    [[nodiscard]] const unsigned char* Data() const
    {
        return reinterpret_cast<const unsigned char*>(buffer_ + begin_);
    }
    void Consume(std::size_t count) { begin_ += count; }

private:
    // Room for the whole file and one more character, so that one read takes
    // it all and the next sees its end; a file that grows meanwhile is read
    // on as usual. Always more than the longest line that is kept.
    static std::size_t BufferSize(std::int64_t size)
    {
        if (size < 0 || static_cast<std::uint64_t>(size) >= kWholeReadLimit)
            return kReadChunk;
        return std::max(kReadChunk, static_cast<std::size_t>(size) + 1);
    }

    void Refill()
    {
        const std::size_t kept = end_ - begin_;
        if (kept > 0 && begin_ > 0)
            std::memmove(buffer_, buffer_ + begin_, kept);
        begin_ = 0;
        end_ = kept;
        // Straight from the descriptor: the stream's own buffer would only
        // add a copy. A failed read ends the text as the end of the file does.
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer_ + end_, capacity_ - end_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            eof_ = true;
        else
            end_ += static_cast<std::size_t>(got);
    }

    int fd_;
    std::size_t capacity_;
    // The kernel copies a file into memory many times slower when the bytes
    // land a few bytes past where they lie in its pages (measured: 230 µs
    // instead of 30 µs for 620 KB), and a large block from malloc starts 16
    // bytes into a page. Reads go to the buffer's start or past a kept line
    // (under 2000 characters), so with this alignment they never land there.
    static constexpr std::size_t kBufferAlignment = 64;
    std::unique_ptr<char[]> block_;
    char* buffer_;  // aligned, inside block_; only what read put there is read
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

struct HexReadResult {
    std::int32_t length;  // offset just past the last record's data
    bool ok;
};

// Intel HEX records into a buffer's array. Types 02 and 04 set the base of
// the addresses of the data records after them, so images beyond 64 KiB load
// at their true offsets; other types store nothing. A byte that would land
// past the array stops the read as an error. For EepromBuffer, addresses
// from 0x810000 on (avr-objcopy's EEPROM section) count from 0.
class HexRecordReader {
public:
    HexRecordReader(MemoryBuffer& buffer, EventLoop& events)
        : bytes_(buffer.bytes),
          capacity_(buffer.bytes ? buffer.capacity : 0),
          eeprom_(&buffer == &EepromBuffer),
          events_(events)
    {
    }

    HexReadResult Read(LineReader& reader)
    {
        bool eventsProcessed = false;
        while (!reader.AtEnd()) {
            // Once per block of lines (see kHexEventLines), the first included.
            if (!eventsProcessed && line_ % kHexEventLines == 0)
                events_.ProcessEvents();
            eventsProcessed = false;
            // Runs of well-formed records, which make up nearly every file,
            // straight from the read buffer; the first line they do not take
            // goes through TakeLine, which gives the same result for the
            // records they take and handles every other line.
            const std::size_t available = reader.Ensure(kLongestRecordLine);
            HexRun run{bytes_, capacity_, base_, position_, eeprom_, line_};
            const HexRunResult taken = TakeRecords(reader.Data(), available, run, events_);
            if (taken.taken > 0) {
                base_ = run.base;
                position_ = run.position;
                line_ = run.line;
                length_ = position_;
                reader.Consume(taken.taken);
                eventsProcessed = taken.eventsProcessed;
                continue;
            }
            std::string_view line;
            if (reader.Next(line) == LineReader::Result::TooLong || !TakeLine(line))
                return {static_cast<std::int32_t>(length_), false};
            ++line_;
        }
        return {static_cast<std::int32_t>(length_), true};
    }

private:
    // One line, step by step; false on an error.
    bool TakeLine(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Anything that cannot be a record (blank lines, comments, a record
        // that gained one trailing blank) is passed over without a word.
        if (line.size() % 2 == 0 || line.size() < 11 || line[0] != ':')
            return true;

        const auto* s = reinterpret_cast<const unsigned char*>(line.data());
        const int count = HexPair(s + 1);
        const int addressHigh = HexPair(s + 3);
        const int addressLow = HexPair(s + 5);
        const int type = HexPair(s + 7);
        if ((count | addressHigh | addressLow | type) < 0 || line.size() != static_cast<std::size_t>(count) * 2 + 11)
            return false;

        unsigned sum = static_cast<unsigned>(count + addressHigh + addressLow + type);
        const unsigned char* data = s + 9;
        unsigned recordValue = 0;  // the 16-bit value of an extended address record
        if (type == 0x00) {
            position_ = base_ + (addressHigh << 8 | addressLow);
            for (int i = 0; i < count; ++i) {
                const int value = HexPair(data + 2 * i);
                if (value < 0 || position_ >= capacity_)
                    return false;
                bytes_[position_++] = static_cast<std::uint8_t>(value);
                length_ = position_;
                sum += static_cast<unsigned>(value);
            }
            // An empty record can still point past the array.
            if (position_ > capacity_)
                return false;
        } else {
            if ((type == 0x02 || type == 0x04) && count != 2)
                return false;
            for (int i = 0; i < count; ++i) {
                const int value = HexPair(data + 2 * i);
                if (value < 0)
                    return false;
                recordValue = recordValue << 8 | static_cast<unsigned>(value);
                sum += static_cast<unsigned>(value);
            }
        }

        const int checksum = HexPair(data + 2 * count);
        if (checksum < 0)
            return false;
        sum += static_cast<unsigned>(checksum);
        length_ = position_;
        if ((sum & 0xFF) != 0)
            return false;
        if (type == 0x02 || type == 0x04)
            base_ = ExtendedBase(type, recordValue, eeprom_);
        return true;
    }

    std::uint8_t* bytes_;
    std::int64_t capacity_;
    bool eeprom_;  // EEPROM addresses as avr-objcopy writes them (ExtendedBase)
    EventLoop& events_;
    std::int64_t position_ = 0;  // where the next data byte goes
    std::int64_t length_ = 0;    // the loaded length so far
    std::int64_t base_ = 0;      // from the last type 02 or 04 record
    std::int64_t line_ = 0;      // lines read so far
};

// Collects the output and writes it in large pieces straight to the
// descriptor; remembers any failure.
class OutputFile {
public:
    explicit OutputFile(std::FILE* file) : file_(file), buffer_(new char[kWriteChunk + kLongestRecordLine]) {}

    // Room for at most kLongestRecordLine characters at the end of the output.
    char* Room() { return buffer_.get() + pending_; }
    void Commit(std::size_t size)
    {
        pending_ += size;
        if (pending_ >= kWriteChunk)
            Flush();
    }

    void Append(const char* text, std::size_t size)
    {
        std::memcpy(Room(), text, size);
        Commit(size);
    }

    // Large blocks go straight to the file, without a copy.
    void Write(const std::uint8_t* bytes, std::size_t size)
    {
        Flush();
        WriteAll(reinterpret_cast<const char*>(bytes), size);
    }

    // Writes what is left and closes; false when anything failed.
    bool Close()
    {
        Flush();
        const bool closed = std::fclose(file_) == 0;
        return ok_ && closed;
    }

private:
    void Flush()
    {
        WriteAll(buffer_.get(), pending_);
        pending_ = 0;
    }

    void WriteAll(const char* data, std::size_t size)
    {
        while (size > 0 && ok_) {
            const ssize_t put = ::write(::fileno(file_), data, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok_ = false;
                break;
            }
            data += put;
            size -= static_cast<std::size_t>(put);
        }
    }

    std::FILE* file_;  // written through its descriptor only
    std::unique_ptr<char[]> buffer_;
    std::size_t pending_ = 0;
    bool ok_ = true;
};

// Appends ":" count address type, the data and the checksum, and CR LF.
void AppendRecord(OutputFile& out, int type, int address, const std::uint8_t* data, int count)
{
    out.Commit(FormatHexRecord(type, address, data, count, out.Room()));
}

// Creates (or empties) the file to write. Opens without waiting: a plain
// open of a named pipe (or of a serial port) blocks until the other side
// appears, which would freeze the window; a pipe is then refused, a device is
// written like a file. Once open, the descriptor blocks again as usual.
std::FILE* OpenImageForWriting(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
}

// An image file open for reading, closed when it goes.
class InputFile {
public:
    InputFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~InputFile() { ::close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    [[nodiscard]] int Descriptor() const { return fd_; }
    // The size when it was opened.
    [[nodiscard]] std::int64_t Size() const { return size_; }

private:
    int fd_;
    std::int64_t size_;
};

// Opens a file for reading only when it is a regular file: a folder, a pipe
// or a device is never an image. Opened without waiting, as for writing; a
// regular file reads the same with O_NONBLOCK set, so it is left set: two
// calls fewer on every load.
std::unique_ptr<InputFile> OpenImageForReading(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InputFile>(fd, static_cast<std::int64_t>(info.st_size));
}

// Reads up to size bytes; fewer only at the end of the file or on an error.
std::size_t ReadUpTo(int fd, std::uint8_t* to, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, to + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}


// Removes an old file before a save; folders and devices are left alone, the
// create that follows then fails for them.
void RemoveOldFile(const std::string& name)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(fs::path(name), error);
    if (error)
        return;
    if (fs::is_regular_file(status) || fs::is_symlink(status))
        fs::remove(fs::path(name), error);
}

// Clears the busy flag however the operation ends.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

}  // namespace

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
    const std::unique_ptr<InputFile> file = OpenImageForReading(name);
    if (!file) {
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("Cannot open the file '" + name + "' for reading!");
        return -1;
    }
    buffer.hexFile = IsHexFileName(name);

    if (buffer.hexFile) {
        // The records go straight into the array, and the grid, which shows
        // the array in place, shows them as they come; every HEX load, good
        // or not, ends with a fill.
        HexReadResult result{0, true};
        {
            BusyScope busy(busy_);
            LineReader reader(file->Descriptor(), file->Size());
            result = HexRecordReader(buffer, events_).Read(reader);
        }
        if (!result.ok) {
            status_.SetIndicatorFill(IndicatorColour::Red);
            dialogs_.ShowMessage("Error in hex-file!");
        }
        return FillGrid(buffer, result.length);
    }

    const std::int64_t size = file->Size();
    const std::int64_t capacity = buffer.bytes ? buffer.capacity : 0;
    if (size > capacity) {
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("File '" + name + "' (" + std::to_string(size) + " bytes) does not fit into " +
                             std::to_string(buffer.capacity) + "-bytes buffer!");
        return -1;
    }
    // A read that fails half way leaves the grid as it was, so it keeps its own
    // copy of the bytes it shows before any arrives.
    if (buffer.grid)
        buffer.grid->KeepShownBytes();
    const std::size_t got = size > 0 ? ReadUpTo(file->Descriptor(), buffer.bytes, static_cast<std::size_t>(size)) : 0;
    if (got < static_cast<std::size_t>(size)) {
        // What did arrive stays in the array; the grid keeps its old texts.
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

    RemoveOldFile(name);
    std::FILE* file = OpenImageForWriting(name);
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

    OutputFile out(file);
    if (buffer.hexFile) {
        BusyScope busy(busy_);
        std::int64_t address = 0;
        for (std::int64_t record = 0; n > 0; ++record) {
            // As the reader does, once per block of records.
            if (record % kHexEventLines == 0)
                events_.ProcessEvents();
            // Each further 64 KiB starts with its extended linear address, so
            // images up to 64 KiB come out as plain type 00 records.
            if (address > 0 && address % kHexSegment == 0) {
                const auto upper = static_cast<unsigned>(address >> 16);
                const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8),
                                               static_cast<std::uint8_t>(upper & 0xFF)};
                AppendRecord(out, 0x04, 0, value, 2);
            }
            const int k = static_cast<int>(std::min<std::int64_t>(n, kBytesPerRecord));
            AppendRecord(out, 0x00, static_cast<int>(address % kHexSegment), buffer.bytes + address, k);
            n -= k;
            address += k;
        }
        static constexpr char kEndRecord[] = ":00000001FF\r\n";
        out.Append(kEndRecord, sizeof kEndRecord - 1);
    } else if (n > 0) {
        out.Write(buffer.bytes, static_cast<std::size_t>(n));
    }

    if (!out.Close()) {
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage("Problem while writing file '" + name + "'!");
        return false;
    }
    status_.SetIndicatorFill(IndicatorColour::Lime);
    return true;
}

}  // namespace velmora
