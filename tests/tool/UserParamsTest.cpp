#include "tool/UserParams.h"

#include <gtest/gtest.h>

#include "tests/support/FakeMainView.h"
#include "tool/Runner.h"

namespace velmora {
namespace {

TEST(NormalizeUserParams, CleansBlanksAndLineBreaks)
{
    struct Row {
        std::string input;
        std::string expected;
    };
    const Row rows[] = {
        {"\t-B\r\n57600  -F  ", "-B 57600 -F"},
        {"", ""},
        {"     ", ""},
        {"-F", "-F"},
        {"\n\n-v\t\t\t-v\r", "-v -v"},
        {"a    b", "a b"},
        // Control characters other than TAB, CR and LF stay inside, go at the ends.
        {"\x01-x\x02y\x1f", "-x\x02y"},
        // Characters above 127 are text, not blanks.
        {"\xe9 -x \xe9", "\xe9 -x \xe9"},
        {"-C \"my conf.conf\"", "-C \"my conf.conf\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NormalizeUserParams(std::string_view(row.input)), row.expected) << "input: " << row.input;
}

TEST(NormalizeUserParams, CleansTheEditBoxInPlace)
{
    testing::FakeMainView view;
    view.SetEditText(Edit::AddUserParams, "\t-B\r\n57600  -F  ");
    NormalizeUserParams(static_cast<MainControls&>(view));
    EXPECT_EQ(view.EditText(Edit::AddUserParams), "-B 57600 -F");

    view.SetEditText(Edit::AddUserParams, "   ");
    NormalizeUserParams(static_cast<MainControls&>(view));
    EXPECT_EQ(view.EditText(Edit::AddUserParams), "");
}

TEST(NormalizeUserParams, LeavesAnEmptyEditBoxAlone)
{
    testing::FakeMainView view;
    NormalizeUserParams(static_cast<MainControls&>(view));
    EXPECT_EQ(view.edits.count(Edit::AddUserParams), 0u);
}

TEST(SplitUserParams, BlanksSeparateAndQuotesGroup)
{
    struct Row {
        std::string input;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"", {}},
        {"   ", {}},
        {"-B 57600 -F", {"-B", "57600", "-F"}},
        {"  -F   -v ", {"-F", "-v"}},
        {"-C \"my conf.conf\"", {"-C", "my conf.conf"}},
        {"-C\"a b\"c d", {"-Ca bc", "d"}},
        {"-x \"\"", {"-x", ""}},
        {"\"unclosed text", {"unclosed text"}},
        // Nothing but blanks and quotes is special.
        {"a\\b 'c d' $(x) ;&|", {"a\\b", "'c", "d'", "$(x)", ";&|"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SplitUserParams(row.input), row.expected) << "input: " << row.input;
}

}  // namespace
}  // namespace velmora
