#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

class IntelHexReader;
class IntelHexWriter;

// An image file open for reading, closed when it goes.
class ImageInput {
public:
    // Opens the file only when it is a regular file: a folder, a pipe or a
    // device is never an image. Opens without waiting, so that a named pipe
    // (or a serial port) given as the name cannot freeze the window; nullptr
    // when it cannot be opened or is no regular file.
    static std::unique_ptr<ImageInput> Open(const std::string& name);

    ImageInput(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~ImageInput();
    ImageInput(const ImageInput&) = delete;
    ImageInput& operator=(const ImageInput&) = delete;

    // The size when it was opened.
    [[nodiscard]] std::int64_t Size() const { return size_; }

    // Gives the file's text to the reader until it ends or the reader stops
    // at an error; a file up to 4 MiB in one read, a larger one in chunks. A
    // failed read ends the text as the end of the file does.
    void ReadText(IntelHexReader& reader);

    // Reads up to size bytes; fewer only at the end of the file or on an
    // error.
    std::size_t ReadBytes(std::uint8_t* to, std::size_t size);

private:
    int fd_;
    std::int64_t size_;
};

// An image file open for writing. Whatever is written goes straight to the
// descriptor in large pieces; any failure, the close's included, is
// remembered and reported by Close.
class ImageOutput {
public:
    // Creates the file, or empties it. An old regular file or link of that
    // name is removed first; folders and devices are left alone, so a folder
    // then cannot be opened and a device is written like a file. Opens
    // without waiting, as ImageInput does; a pipe is refused. nullptr when
    // the file cannot be created.
    static std::unique_ptr<ImageOutput> Create(const std::string& name);

    explicit ImageOutput(int fd) : fd_(fd) {}
    ~ImageOutput();
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    // Writes the writer's text.
    void WriteText(IntelHexWriter& writer);
    void WriteBytes(const std::uint8_t* bytes, std::size_t size);

    // Closes the file; false when any write or the close failed.
    bool Close();

private:
    int fd_;
    bool ok_ = true;
};

}  // namespace velmora
