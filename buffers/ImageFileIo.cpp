#include "buffers/ImageFileIo.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/LineReader.h"
#include "base/PosixIo.h"
#include "buffers/IntelHex.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWriteChunk = 1 << 18;

void RemoveOldFile(const std::string& name)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(fs::path(name), error);
    if (error)
        return;
    if (fs::is_regular_file(status) || fs::is_symlink(status))
        fs::remove(fs::path(name), error);
}

}  // namespace

// A regular file reads the same with O_NONBLOCK set, so it is left set: two
// calls fewer on every load.
std::unique_ptr<ImageInput> ImageInput::Open(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ImageInput>(fd, static_cast<std::int64_t>(info.st_size));
}

ImageInput::~ImageInput() { ::close(fd_); }

void ImageInput::ReadText(IntelHexReader& reader)
{
    // Straight from the read buffer. Fewer characters than a longest line
    // come only at the end of the text, so the reader is told then that
    // nothing follows.
    LineReader lines(fd_, size_);
    while (!lines.AtEnd()) {
        const std::size_t available = lines.Ensure(LineReader::kLineBufferSize);
        lines.Consume(reader.Take(lines.Data(), available, available < LineReader::kLineBufferSize));
        if (reader.Status() != HexStatus::Ok)
            return;
    }
}

std::size_t ImageInput::ReadBytes(std::uint8_t* to, std::size_t size) { return ReadUpTo(fd_, to, size); }

// Once open, the descriptor blocks again as usual.
std::unique_ptr<ImageOutput> ImageOutput::Create(const std::string& name)
{
    RemoveOldFile(name);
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
    return std::make_unique<ImageOutput>(fd);
}

ImageOutput::~ImageOutput()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ImageOutput::WriteText(IntelHexWriter& writer)
{
    const std::unique_ptr<char[]> chunk(new char[kWriteChunk]);
    while (ok_) {
        const std::size_t size = writer.Next(chunk.get(), kWriteChunk);
        if (size == 0)
            return;
        ok_ = WriteAll(fd_, chunk.get(), size);
    }
}

void ImageOutput::WriteBytes(const std::uint8_t* bytes, std::size_t size)
{
    ok_ = ok_ && WriteAll(fd_, bytes, size);
}

bool ImageOutput::Close()
{
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return ok_ && closed;
}

}  // namespace velmora
