#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/MemoryBuffer.h"

namespace velmora::testing {

// The buffers are program-wide and their arrays outlive each test, so every
// test starts from the start-up records over fresh grids and zeroed arrays.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpBuffers(flashGrid_, eepromGrid_);
        std::memset(FlashBuffer.bytes, 0, static_cast<std::size_t>(FlashBuffer.capacity));
        std::memset(EepromBuffer.bytes, 0, static_cast<std::size_t>(EepromBuffer.capacity));
    }

    void TearDown() override
    {
        // Nothing may point at this test's grids once they are gone.
        FlashBuffer.grid = nullptr;
        EepromBuffer.grid = nullptr;
    }

    // Puts bytes into the array and shows them as a load would.
    static void Load(MemoryBuffer& buffer, const std::vector<std::uint8_t>& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), buffer.bytes);
        buffer.loadedLength = FillGrid(buffer, static_cast<std::int32_t>(bytes.size()));
    }

    GridModel flashGrid_{kFlashGridInitialRows};
    GridModel eepromGrid_{kEepromGridInitialRows};
};

// Counts what a view would be told.
class RecordingObserver : public GridObserver {
public:
    void GridReset() override { ++resets; }
    void CellChanged(int column, int row) override { cells.emplace_back(column, row); }

    int resets = 0;
    std::vector<std::pair<int, int>> cells;
};

// A temporary folder that is the current directory while it lives, so that
// files are named as the program names them ("big.bin").
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-buffers-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::current_path(previous_, error);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    static void Write(const std::string& name, const std::string& content)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static void Write(const std::string& name, const std::vector<std::uint8_t>& content)
    {
        Write(name, std::string(content.begin(), content.end()));
    }
    static std::string Read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace velmora::testing
