#include "catalog/ConfLineReader.h"

#include <cstring>

namespace velmora {

ConfLineReader::ConfLineReader(const std::string& fileName)
{
    file_ = std::fopen(fileName.c_str(), "rb");
    if (file_ == nullptr)
        throw CatalogReadFailure("cannot open " + fileName);
}

ConfLineReader::~ConfLineReader()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

bool ConfLineReader::Refill()
{
    chunkPos_ = 0;
    chunkLen_ = std::fread(chunk_, 1, sizeof chunk_, file_);
    if (chunkLen_ == 0 && std::ferror(file_))
        throw CatalogReadFailure("read error");
    return chunkLen_ > 0;
}

bool ConfLineReader::AtEnd()
{
    return chunkPos_ == chunkLen_ && !Refill();
}

std::string_view ConfLineReader::ReadLine()
{
    // Nearly every line lies whole in the chunk: handed out from there. Not
    // the chunk's last line, though, which the next AtEnd() would overwrite
    // with the next chunk while the caller still looks at it.
    if (chunkPos_ < chunkLen_) {
        const char* start = chunk_ + chunkPos_;
        const std::size_t available = chunkLen_ - chunkPos_;
        if (const void* lf = std::memchr(start, '\n', available)) {
            const auto take = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            if (take > kMaxLineLength)
                throw CatalogReadFailure("line too long");
            if (take + 1 < available) {
                chunkPos_ += take + 1;
                return {start, take};
            }
        }
    }
    std::size_t length = 0;
    while (!AtEnd()) {
        const char* start = chunk_ + chunkPos_;
        const std::size_t available = chunkLen_ - chunkPos_;
        const void* lf = std::memchr(start, '\n', available);
        const std::size_t take = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                                               : available;
        if (length + take > kMaxLineLength)
            throw CatalogReadFailure("line too long");
        std::memcpy(line_ + length, start, take);
        length += take;
        chunkPos_ += take;
        if (lf != nullptr) {
            ++chunkPos_;  // the LF itself
            break;
        }
    }
    return {line_, length};
}

}  // namespace velmora
