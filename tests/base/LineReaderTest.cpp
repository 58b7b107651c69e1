#include "base/LineReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/base/TempFolder.h"

namespace velmora {
namespace {

using testing::TempFolder;

// A descriptor, closed at the end of the test.
class Descriptor {
public:
    explicit Descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Fd() const { return fd_; }

private:
    int fd_;
};

// Each way the reader may be sized: in chunks, for the whole file, and for
// a file that has grown since it was measured.
std::vector<std::int64_t> SizeHints(const std::string& text)
{
    const auto size = static_cast<std::int64_t>(text.size());
    return {-1, size, size / 2};
}

// Every line of the file, with a check that the one before stayed as it was
// while AtEnd() read on; "!" marks a line that was too long.
std::vector<std::string> ReadAll(int fd, std::int64_t sizeHint)
{
    LineReader reader(fd, sizeHint);
    std::vector<std::string> lines;
    std::string_view previous;
    while (!reader.AtEnd()) {
        if (!lines.empty()) {
            EXPECT_EQ(previous, lines.back()) << "line " << lines.size() << " changed under its reader";
        }
        std::string_view line;
        if (reader.Next(line) == LineReader::Result::TooLong) {
            lines.emplace_back("!");
            break;
        }
        lines.emplace_back(line);
        previous = line;
    }
    EXPECT_FALSE(reader.ReadFailed());
    return lines;
}

TEST(LineReaderTest, LinesAsTheFileHoldsThem)
{
    const std::string longest(std::string(1999, 'c'));
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"empty file", "", {}},
        {"CR stays, NUL stays, empty lines count", std::string("one\r\ntwo\n\nf\0ur\n", 15),
         {"one\r", "two", "", std::string("f\0ur", 4)}},
        {"the last line without its LF", "a\nlast", {"a", "last"}},
        {"a file ending in LF has no empty last line", "only\n", {"only"}},
        {"a lone LF", "\n", {""}},
        {"1999 characters fit, with a LF or at the end", longest + "\n" + longest, {longest, longest}},
        {"2000 characters do not", longest + "\n" + longest + "x\nnever read", {longest, "!"}},
        {"2000 at the end do not either", "a\n" + longest + "x", {"a", "!"}},
    };
    const TempFolder folder;
    for (const Row& row : rows) {
        const std::string path = folder.Write("lines.txt", row.text);
        for (const std::int64_t hint : SizeHints(row.text)) {
            SCOPED_TRACE(std::string(row.what) + ", size hint " + std::to_string(hint));
            const Descriptor file(path);
            EXPECT_EQ(ReadAll(file.Fd(), hint), row.lines);
        }
    }
}

// Lines of every length up to the limit across several read-ahead chunks,
// also past the size the reader was given: each comes out whole, and so
// does the line that ends right at the end of the first chunk, which stays
// whole while AtEnd() loads the next (ReadAll checks).
TEST(LineReaderTest, LinesAcrossChunksComeOutWhole)
{
    const TempFolder folder;
    for (const std::size_t lastLength : {std::size_t{0}, std::size_t{1}, std::size_t{40}, std::size_t{1999}}) {
        std::string text;
        std::vector<std::string> lines;
        const auto add = [&](std::size_t length, char c) {
            lines.emplace_back(length, c);
            text += lines.back() + "\n";
        };
        const std::size_t chunkEnd = LineReader::kChunkSize - (lastLength + 1);
        while (chunkEnd - text.size() > 2 * 101)
            add(100, static_cast<char>('a' + lines.size() % 26));
        add(chunkEnd - text.size() - 1, 'M');
        add(lastLength, 'L');
        ASSERT_EQ(text.size(), LineReader::kChunkSize);
        for (std::size_t i = 0; text.size() < 4 * LineReader::kChunkSize; ++i)
            add(i * 37 % 2000, static_cast<char>('N' + i % 8));

        const std::string path = folder.Write("chunks.txt", text);
        for (const std::int64_t hint : SizeHints(text)) {
            SCOPED_TRACE("last line " + std::to_string(lastLength) + ", size hint " + std::to_string(hint));
            const Descriptor file(path);
            EXPECT_EQ(ReadAll(file.Fd(), hint), lines);
        }
    }
}

// A read that fails ends the text and says so; the end of a pipe is no failure.
TEST(LineReaderTest, AFailedReadEndsTheTextAndIsReported)
{
    const TempFolder folder;
    const Descriptor aFolder(folder.Path().string());  // read() gives EISDIR
    LineReader broken(aFolder.Fd());
    EXPECT_TRUE(broken.AtEnd());
    EXPECT_TRUE(broken.ReadFailed());

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], "a\nb", 3), 3);
    ::close(pipeEnds[1]);
    EXPECT_EQ(ReadAll(pipeEnds[0], -1), (std::vector<std::string>{"a", "b"}));
    ::close(pipeEnds[0]);
}

// The HEX reader takes runs of records straight from the buffer and then
// goes on line by line where the run ended.
TEST(LineReaderTest, ARunTakenFromTheBufferHandsOnToTheNextLine)
{
    std::string text;
    for (int i = 0; text.size() < 3 * LineReader::kChunkSize; ++i)
        text += std::to_string(i) + "\n";
    const TempFolder folder;
    const Descriptor file(folder.Write("run.txt", text));
    LineReader reader(file.Fd());
    std::size_t offset = 0;
    std::string_view line;
    // Runs that end inside a line, at its LF, and across the chunk's end.
    for (const std::size_t run : {std::size_t{3}, std::size_t{1}, std::size_t{60000}, std::size_t{9000}}) {
        const std::size_t available = reader.Ensure(run + 1000);
        ASSERT_GE(available, run + 1000);
        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(reader.Data()), run), text.substr(offset, run));
        reader.Consume(run);
        offset += run;
        ASSERT_FALSE(reader.AtEnd());
        ASSERT_EQ(reader.Next(line), LineReader::Result::Line);
        const std::size_t lf = text.find('\n', offset);
        EXPECT_EQ(line, text.substr(offset, lf - offset));
        offset = lf + 1;
    }
    // At the end Ensure gives what is left.
    EXPECT_EQ(reader.Ensure(LineReader::kChunkSize), std::min(LineReader::kChunkSize, text.size() - offset));
}

}  // namespace
}  // namespace velmora
