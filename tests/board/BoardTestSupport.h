#pragma once

// What the tests that drive Velmora against the simulated board share: test
// data and the checks of a buffer against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>
#include <string>
#include <vector>

#include "buffers/MemoryBuffer.h"

namespace velmora::testing {

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-board-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes no simple fault reproduces: neither a constant, nor a count, nor
// their index.
inline std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

inline void Fill(MemoryBuffer& buffer, const std::vector<std::uint8_t>& bytes)
{
    std::copy(bytes.begin(), bytes.end(), buffer.bytes);
    buffer.loadedLength = static_cast<std::int32_t>(bytes.size());
}

// The buffer holds exactly `bytes`; a short message when not (a whole Flash
// image printed byte by byte helps nobody).
inline ::testing::AssertionResult Holds(const MemoryBuffer& buffer, const std::vector<std::uint8_t>& bytes)
{
    if (buffer.loadedLength != static_cast<std::int32_t>(bytes.size()))
        return ::testing::AssertionFailure() << "loaded length " << buffer.loadedLength << ", expected "
                                             << bytes.size();
    const auto mismatch = std::mismatch(bytes.begin(), bytes.end(), buffer.bytes);
    if (mismatch.first != bytes.end())
        return ::testing::AssertionFailure() << "first difference at 0x" << std::hex
                                             << (mismatch.first - bytes.begin());
    return ::testing::AssertionSuccess();
}

}  // namespace velmora::testing
