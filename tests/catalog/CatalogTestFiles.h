#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "catalog/ConfScanner.h"

namespace velmora::testing {

[[nodiscard]] inline std::string CatalogFixture(const std::string& name)
{
    return std::string(VELMORA_CATALOG_FIXTURES) + "/" + name;
}

[[nodiscard]] inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[nodiscard]] inline std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A catalog file written from a text, removed again at the end of the test.
class TempConf {
public:
    explicit TempConf(const std::string& bytes)
    {
        static std::atomic<int> counter{0};
        path_ = (std::filesystem::temp_directory_path() /
                 ("velmora-catalog-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".conf"))
                    .string();
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempConf()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempConf(const TempConf&) = delete;
    TempConf& operator=(const TempConf&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One scan as start-up runs it.
struct ScanResult {
    int result = 0;
    std::vector<std::string> items;
    PartList parts;

    [[nodiscard]] PartMemoryInfo Record(std::size_t i) const { return *parts.at(i); }
};

[[nodiscard]] inline ScanResult ScanProgrammers(const std::string& path)
{
    ScanResult scan;
    scan.result = LoadCatalogSection(path, kProgrammerHeader, std::string_view(kPartHeader), scan.items,
                                     "programmer", nullptr);
    return scan;
}

[[nodiscard]] inline ScanResult ScanParts(const std::string& path)
{
    ScanResult scan;
    scan.result = LoadCatalogSection(path, kPartHeader, std::nullopt, scan.items, "part", &scan.parts);
    return scan;
}

// A record from the words that are not 0, by memory index.
[[nodiscard]] inline PartMemoryInfo Words(std::initializer_list<std::pair<int, std::uint32_t>> words)
{
    PartMemoryInfo info;
    for (const auto& [index, word] : words)
        info[index] = word;
    return info;
}

}  // namespace velmora::testing

namespace velmora {

// Failure messages show the words by name, in hexadecimal.
inline void PrintTo(const PartMemoryInfo& info, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < kMemoryCount; ++i) {
        if (info[i] != 0)
            *os << " " << kMemoryNames[static_cast<std::size_t>(i)] << "=0x" << std::hex << info[i] << std::dec;
    }
    *os << " }";
}

}  // namespace velmora

namespace velmora::testing {

// Both scans of a fixture file and of a copy of it with CR LF line ends must
// give the same results.
inline void ExpectCrLfScansLikeLf(const std::string& name)
{
    const TempConf crlf(WithCrLf(ReadWholeFile(CatalogFixture(name))));
    for (auto scan : {ScanProgrammers, ScanParts}) {
        const auto lf = scan(CatalogFixture(name));
        const auto dos = scan(crlf.Path());
        EXPECT_EQ(dos.result, lf.result) << name;
        EXPECT_EQ(dos.items, lf.items) << name;
        ASSERT_EQ(dos.parts.size(), lf.parts.size()) << name;
        for (std::size_t i = 0; i < lf.parts.size(); ++i)
            EXPECT_EQ(dos.Record(i), lf.Record(i)) << name << " part " << i;
    }
}

}  // namespace velmora::testing
