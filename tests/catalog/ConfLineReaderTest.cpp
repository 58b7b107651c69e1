#include "catalog/ConfLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/catalog/CatalogTestFiles.h"

namespace velmora {
namespace {

using testing::TempConf;

TEST(ContainsTest, FindsPatternsWithAndWithoutLeadingBlanks)
{
    struct Row {
        std::string_view text;
        std::string_view part;
        bool found;
    };
    const Row rows[] = {
        {"      ;", " ;", true},
        {";", " ;", false},
        {"\t;", " ;", false},
        {"\t;", "\t;", true},
        {"        size = 1;", " size", true},
        {"        readsize = 1;", " size", false},
        {"size", " size", false},
        {"x size", " size", true},
        {"  a;b ;", " ;", true},
        {"#----------------------------", "#----------------------------", true},
        {"#---------------------------", "#----------------------------", false},
        {"   ", "  ", true},
        {" ", "  ", false},
        {"abc", "", true},
        {"", "a", false},
        {"read\t", "read\t", true},
        {"xread", "read ", false},
        {std::string_view("a\0 ;", 4), " ;", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Contains(row.text, row.part), row.found) << '"' << row.text << "\" / \"" << row.part << '"';
}

TEST(ConfLineReaderTest, HandsOutLinesWithoutTheirLf)
{
    const TempConf conf(std::string("one\r\ntwo\n\nf\0ur\nlast", 19));
    ConfLineReader reader(conf.Path());
    EXPECT_EQ(reader.ReadLine(), "one\r");
    EXPECT_EQ(reader.ReadLine(), "two");
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), std::string_view("f\0ur", 4));
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "last");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST(ConfLineReaderTest, AFileEndingInLfHasNoEmptyLastLine)
{
    const TempConf conf("only\n");
    ConfLineReader reader(conf.Path());
    EXPECT_EQ(reader.ReadLine(), "only");
    EXPECT_TRUE(reader.AtEnd());
}

// Lines that cross the reader's read-ahead chunks come out whole.
TEST(ConfLineReaderTest, LinesAcrossChunks)
{
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; text.size() < 300000; ++i) {
        lines.push_back(std::string(static_cast<std::size_t>(i * 37 % 1999), static_cast<char>('a' + i % 26)));
        text += lines.back() + "\n";
    }
    const TempConf conf(text);
    ConfLineReader reader(conf.Path());
    for (const std::string& line : lines)
        ASSERT_EQ(reader.ReadLine(), line);
    EXPECT_TRUE(reader.AtEnd());
}

// The scanners look at a line after asking AtEnd(), also when that line was
// the last of a read-ahead chunk and AtEnd() loads the next one.
TEST(ConfLineReaderTest, ALineStaysWholeWhileAtEndLoadsTheNextChunk)
{
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t lastLength : {std::size_t{0}, std::size_t{1}, std::size_t{40}, std::size_t{1999}}) {
        SCOPED_TRACE(lastLength);
        // Lines of 100 characters and one a little longer, then the one that
        // ends right at the chunk's end.
        std::string text;
        std::vector<std::string> lines;
        const auto add = [&](std::size_t length, char c) {
            lines.push_back(std::string(length, c));
            text += lines.back() + "\n";
        };
        while (kChunk - (lastLength + 1) - text.size() > 2 * 101)
            add(100, static_cast<char>('a' + lines.size() % 26));
        add(kChunk - (lastLength + 1) - text.size() - 1, 'M');
        add(lastLength, 'L');
        ASSERT_EQ(text.size(), kChunk);
        // A whole chunk more, so that loading it overwrites every byte.
        while (text.size() < 2 * kChunk + 10)
            add(1002, static_cast<char>('N' + lines.size() % 8));
        const TempConf conf(text);
        ConfLineReader reader(conf.Path());
        for (const std::string& expected : lines) {
            ASSERT_FALSE(reader.AtEnd());
            const std::string_view line = reader.ReadLine();
            reader.AtEnd();
            ASSERT_EQ(line, expected);
        }
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(ConfLineReaderTest, FailuresThrow)
{
    EXPECT_THROW(ConfLineReader("/nonexistent/avrdude.conf"), CatalogReadFailure);
    const TempConf conf(std::string(1999, 'x') + "\n" + std::string(2000, 'y') + "\n");
    ConfLineReader reader(conf.Path());
    EXPECT_EQ(reader.ReadLine().size(), 1999u);
    EXPECT_THROW(reader.ReadLine(), CatalogReadFailure);
}

}  // namespace
}  // namespace velmora
