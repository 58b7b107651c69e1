#include "app/IniEditor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

std::string Shown(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n\n";
        else
            shown += c;
    }
    return shown;
}

TEST(IniEditor, ReadsValuesByTheSettingsFileRules)
{
    struct Row {
        const char* text;
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Row rows[] = {
        {"[Settings]\nport=2\n", "Settings", "port", "2"},
        {"[Settings]\n  port  =  2  \n", "Settings", "port", "2"},
        {"[ Settings ]\r\nport\t=\t2\t\r\n", "Settings", "port", "2"},
        {"[settings]\nPORT=2\n", "Settings", "port", "2"},        // names without case
        {"[Settings]\nport=\"  usb  \"\n", "Settings", "port", "  usb  "},
        {"[Settings]\nport=\"\"x\"\"\n", "Settings", "port", "\"x\""},  // one pair only
        {"[Settings]\nport=\"\n", "Settings", "port", "\""},
        {"[Settings]\nport='usb'\n", "Settings", "port", "'usb'"},
        {"[Settings]\nport=x;y # z\n", "Settings", "port", "x;y # z"},
        {"[Settings]\nport=\n", "Settings", "port", ""},
        {"[Settings]\nport=1\nport=2\n", "Settings", "port", "2"},  // the last one counts
        {"[Settings]\nport=1\n[Common]\n[Settings]\nport=3\n", "Settings", "port", "3"},
        {"[Settings]\n;port=2\n#port=3\n", "Settings", "port", std::nullopt},
        {"[Settings]\n=2\nport 2\n", "Settings", "port", std::nullopt},
        {"[Settings\nport=2\n", "Settings", "port", std::nullopt},  // no section opened
        {"[Settings\nport=2\n", "", "port", "2"},
        {"port=2\n[Settings]\n", "", "port", "2"},                 // before any section
        {"[]\nport=2\n", "", "port", "2"},
        {"\xEF\xBB\xBF[Settings]\nport=2\n", "Settings", "port", "2"},
        {"[Settings]\rport=2\rpart=3\r", "Settings", "part", "3"},  // a CR alone ends a line
        {"[Settings]\nport=2", "Settings", "port", "2"},
        {"[Settings]\nport=2\n", "Common", "port", std::nullopt},
        // The multi-line form; the line break before the closing tag is the form's.
        {"[S]\nA=<<<END\nl1\n\nl2\nEND\nB=1\n", "S", "A", "l1\n\nl2"},
        {"[S]\r\nA=<<<END\r\nl1\r\nl2\r\nEND\r\n", "S", "A", "l1\r\nl2"},
        {"[S]\nA=<<<END\nl1\r\nEND\n", "S", "A", "l1\r"},
        {"[S]\nA=<<<END\nx\n[T]\nB=1\nEND  \nC=2\n", "S", "C", "2"},
        {"[S]\nA=<<<END\nx\n[T]\nB=1\nEND\nC=2\n", "T", "B", std::nullopt},
        // Without its closing line the opening is a one-line text.
        {"[S]\nA=<<<X\nB=1\n", "S", "A", "<<<X"},
        {"[S]\nA=<<<X\nB=1\n", "S", "B", "1"},
        {"[S]\nA=<<<\nB=<<<a b\n", "S", "B", "<<<a b"},
        {"[S]\nA=<<<end\nx\nEND\n", "S", "A", "<<<end"},  // the tag's case counts
    };
    for (const Row& row : rows) {
        const IniEditor ini(row.text);
        EXPECT_EQ(ini.Value(row.section, row.key), row.value) << Shown(row.text);
    }
}

TEST(IniEditor, AWriteChangesOnlyTheLineOfItsKey)
{
    struct Row {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    };
    const Row rows[] = {
        // In place, with the line's spacing, quotes and trailing blanks.
        {"[S]\nport=2\n", "S", "port", "3", "[S]\nport=3\n"},
        {"; c\n[ S ]\n  port  =\t2   \nx=1\n", "S", "PORT", "-1", "; c\n[ S ]\n  port  =\t-1   \nx=1\n"},
        {"[S]\nname = \"usb\"\n", "S", "name", "lpt1", "[S]\nname = \"lpt1\"\n"},
        {"[S]\nname = usb\n", "S", "name", " lpt1", "[S]\nname = \" lpt1\"\n"},
        {"[S]\nname = usb\n", "S", "name", "\"q\"", "[S]\nname = \"\"q\"\"\n"},
        {"[S]\nname=\n", "S", "name", "usb", "[S]\nname=usb\n"},
        {"[S]\r\nname=usb\r\nx=1\r\n", "S", "name", "lpt1", "[S]\r\nname=lpt1\r\nx=1\r\n"},
        {"[S]\nname=usb", "S", "name", "lpt1", "[S]\nname=lpt1"},
        // The same value: nothing changes, not even the spelling of a number.
        {"[S]\nport = +2 \n", "S", "port", "+2", "[S]\nport = +2 \n"},
        {"[S]\nname = \"usb\"\n", "S", "name", "usb", "[S]\nname = \"usb\"\n"},
        // Of a key that comes twice, the one that counts.
        {"[S]\nport=1\nport=2\n", "S", "port", "3", "[S]\nport=1\nport=3\n"},
        // A new key after the last key of its section, before the blank lines
        // and comments that lead to the next section.
        {"[S]\na=1\n\n; next\n[T]\nb=2\n", "S", "c", "3", "[S]\na=1\nc=3\n\n; next\n[T]\nb=2\n"},
        {"[S]\r\na=1\r\n\r\n[T]\r\n", "S", "c", "3", "[S]\r\na=1\r\nc=3\r\n\r\n[T]\r\n"},
        {"[S]\n\n[T]\n", "s", "c", "3", "[S]\nc=3\n\n[T]\n"},
        {"[S]\na=1\n[T]\n[S]\nb=2\n\n", "S", "c", "3", "[S]\na=1\n[T]\n[S]\nb=2\nc=3\n\n"},
        {"[S]\na=1", "S", "c", "3", "[S]\na=1\nc=3\n"},
        {"[S]\ra=1\r", "S", "c", "3", "[S]\ra=1\rc=3\r"},
        {"x=1\n[S]\n", "", "c", "3", "x=1\nc=3\n[S]\n"},
        {"\xEF\xBB\xBF[S]\n", "", "c", "3", "\xEF\xBB\xBF" "c=3\n[S]\n"},
        // A new section at the end of the file, in its line ends.
        {"", "S", "c", "3", "[S]\nc=3\n"},
        {"[T]\r\nb=2\r\n", "S", "c", "3", "[T]\r\nb=2\r\n[S]\r\nc=3\r\n"},
        {"[T]\nb=2\n; the end", "S", "c", "3", "[T]\nb=2\n; the end\n[S]\nc=3\n"},
        // The multi-line form, in the file's line ends, and back to one line.
        {"[S]\nname=usb\n", "S", "name", "a\nb", "[S]\nname=<<<END\na\nb\nEND\n"},
        {"[S]\r\nname=usb  \r\n", "S", "name", "a\nb", "[S]\r\nname=<<<END\r\na\nb\r\nEND  \r\n"},
        {"[S]\nname=<<<END\na\nb\nEND\nx=1\n", "S", "name", "c", "[S]\nname=c\nx=1\n"},
        {"[S]\n", "S", "name", "<<<X", "[S]\nname=<<<END\n<<<X\nEND\n"},
        // A tag that occurs nowhere: not in the value, not in the file.
        {"[S]\nA=<<<END\n", "S", "name", "x\nend", "[S]\nA=<<<END\nname=<<<END1\nx\nend\nEND1\n"},
    };
    for (const Row& row : rows) {
        IniEditor ini(row.text);
        ASSERT_TRUE(ini.SetValue(row.section, row.key, row.value)) << Shown(row.text);
        EXPECT_EQ(ini.Text(), row.expected) << Shown(row.text) << "-->\n" << Shown(ini.Text());
        EXPECT_EQ(ini.Value(row.section, row.key), row.value) << Shown(row.text);
    }
}

TEST(IniEditor, TextsReadBackWhateverTheirBytesAndTheFilesLineEnds)
{
    const std::string texts[] = {
        "",          " ",         "\"",        "\"\"",        "\" a \"",      "a\nb",       "a\r\nb",
        "a\rb",      "\n",        "\r",        "\r\n\r\n",     "name.hex\r",   "\nx",        "\r\nx",
        "x\n[S]",    "x\nEND",    "<<<END",    "<<<",          "END\nx\nEND1", " a\nb ",     "=\n=",
        "; c\n# d",  "\t",        std::string("a\0b", 3),
    };
    for (const char* file : {"", "[S]\nk=1\n", "[S]\r\nk=1\r\n", "[S]\rk=1\r", "[S]\nk=<<<END\nx\nEND\n"}) {
        for (const std::string& text : texts) {
            IniEditor ini(file);
            ASSERT_TRUE(ini.SetValue("S", "name", text));
            ASSERT_TRUE(ini.SetValue("S", "after", "1"));
            const std::string cut = text.substr(0, text.find('\0'));
            const IniEditor again(ini.Text());
            EXPECT_EQ(again.Value("S", "name"), cut) << Shown(file) << "+ " << Shown(text) << "-->\n"
                                                     << Shown(ini.Text());
            EXPECT_EQ(again.Value("S", "after"), "1") << Shown(ini.Text());
            EXPECT_EQ(again.Value("S", "k"), IniEditor(file).Value("S", "k")) << Shown(ini.Text());
        }
    }
}

TEST(IniEditor, AValueLineCannotCloseAnOpeningBeforeIt)
{
    // "A=<<<E" has no closing line and reads as the text "<<<E"; a line "E"
    // of the new value would make it the opening of everything up to there.
    IniEditor ini("[S]\nA=<<<E\nB=1\n");
    ASSERT_TRUE(ini.SetValue("T", "name", "x\nE"));
    EXPECT_EQ(ini.Text(), "[S]\nA=\"<<<E\"\nB=1\n[T]\nname=<<<END\nx\nE\nEND\n");
    const IniEditor again(ini.Text());
    EXPECT_EQ(again.Value("S", "A"), "<<<E");
    EXPECT_EQ(again.Value("S", "B"), "1");
    EXPECT_EQ(again.Value("T", "name"), "x\nE");

    // An opening after the value is no matter of the value's lines.
    IniEditor later("[T]\nname=1\n[S]\nA=<<<E\n");
    ASSERT_TRUE(later.SetValue("T", "name", "x\nE"));
    EXPECT_EQ(later.Text(), "[T]\nname=<<<END\nx\nE\nEND\n[S]\nA=<<<E\n");
}

TEST(IniEditor, NamesNoLineCanHoldAreRefused)
{
    const std::pair<const char*, const char*> names[] = {
        {"S]", "k"}, {"S\n", "k"}, {" S", "k"}, {"S", ""},   {"S", "k=v"}, {"S", "k\r"},
        {"S", " k"}, {"S", "k\t"}, {"S", ";k"}, {"S", "#k"}, {"S", "[k]"},
    };
    for (const auto& [section, key] : names) {
        IniEditor ini("[S]\nk=1\n");
        EXPECT_FALSE(ini.SetValue(section, key, "2")) << section << "/" << key;
        EXPECT_EQ(ini.Text(), "[S]\nk=1\n");
    }
}

}  // namespace
}  // namespace velmora
