#include "tool/ToolCommand.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ComposeToolCommand, AddsDashDExceptForTheExactErase)
{
    struct Row {
        std::string params;
        std::string opArgs;
        std::string expected;
    };
    const std::string base = "avrdude.exe -c usbasp -P usb -p m8";
    const Row rows[] = {
        {"", "-U flash:r:velmora1.tmp:r", base + "  -D -q -U flash:r:velmora1.tmp:r"},
        {"-B 57600 -F", "-U flash:r:velmora1.tmp:r", base + " -B 57600 -F -D -q -U flash:r:velmora1.tmp:r"},
        {"", "-e", base + "  -q -e"},
        {"", " -e", base + "  -D -q  -e"},
        {"", "-E", base + "  -D -q -E"},
        {"", "-e -v", base + "  -D -q -e -v"},
        {"", "", base + "  -D -q "},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ComposeToolCommand(base, row.params, row.opArgs), row.expected) << row.opArgs;
}

TEST(BuildToolArguments, MatchesTheCommandWordForWord)
{
    EXPECT_EQ(BuildToolArguments("usbasp", "usb", "m8", "", "-U flash:r:velmora1.tmp:r"),
              (std::vector<std::string>{"-c", "usbasp", "-P", "usb", "-p", "m8", "-D", "-q", "-U",
                                        "flash:r:velmora1.tmp:r"}));
    EXPECT_EQ(BuildToolArguments("usbasp", "usb", "m8", "-B 57600 -C \"a b.conf\"", "-e"),
              (std::vector<std::string>{"-c", "usbasp", "-P", "usb", "-p", "m8", "-B", "57600", "-C",
                                        "a b.conf", "-q", "-e"}));
    EXPECT_EQ(BuildToolArguments("usbasp", "usb", "m8", "", "-U signature:r:velmora1.tmp:h -U calibration:r:velmora2.tmp:h"),
              (std::vector<std::string>{"-c", "usbasp", "-P", "usb", "-p", "m8", "-D", "-q", "-U",
                                        "signature:r:velmora1.tmp:h", "-U", "calibration:r:velmora2.tmp:h"}));
}

TEST(BuildToolArguments, KeepsEverySelectionOneArgument)
{
    // Whatever the texts hold, each stays one argument: there is no shell.
    for (const std::string port : {"com1 & touch pwned", "com1; touch pwned", "$(touch pwned)", "", "a \"b\" c"}) {
        const auto arguments = BuildToolArguments("my prog", port, "m 8", "", "-U flash:r:velmora1.tmp:r");
        ASSERT_GE(arguments.size(), 6u);
        EXPECT_EQ(arguments[1], "my prog");
        EXPECT_EQ(arguments[3], port);
        EXPECT_EQ(arguments[5], "m 8");
        EXPECT_EQ(arguments.size(), 10u);
    }
}

TEST(ChangesChip, WritesAndTheEraseChangeTheChip)
{
    struct Row {
        std::vector<std::string> arguments;
        bool expected;
    };
    const Row rows[] = {
        {{"-q", "-e"}, true},
        {{"-q", "-U", "flash:w:velmora1.tmp:r"}, true},
        {{"-q", "-U", "eeprom:w:velmora1.tmp:r"}, true},
        {{"-q", "-U", "lfuse:w:0xE1:m", "-U", "hfuse:w:0xD9:m"}, true},
        {{"-q", "-Uflash:w:image.hex:i"}, true},
        {{"-q", "-U", "image.hex"}, true},  // a bare file name is written to Flash
        {{"-q", "-U", "flash:r:velmora1.tmp:r"}, false},
        {{"-q", "-U", "signature:r:velmora1.tmp:h", "-U", "calibration:r:velmora2.tmp:h"}, false},
        {{"-q", "-U", "flash:v:image.hex:i"}, false},
        {{"-q", "-E", "reset"}, false},
        {{"-q", "-U"}, false},
    };
    for (const Row& row : rows) {
        std::string joined;
        for (const auto& a : row.arguments)
            joined += a + " ";
        EXPECT_EQ(ChangesChip(row.arguments), row.expected) << joined;
    }
}

}  // namespace
}  // namespace velmora
