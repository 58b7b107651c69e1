#include "tool/DeviceSignature.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SignatureFromLog, ReadsTheClassicAndTodaysForms)
{
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"avrdude.exe: Device signature = 0x1e9307\n", "0x1e9307"},
        {"avrdude: device signature = 0x1e950f (probably m328p)\n", "0x1e950f"},
        // As it stands: upper-case hex stays upper case and matches no entry.
        {"avrdude.exe: Device signature = 0x1E9307\n", "0x1E9307"},
        // 8.x: three pairs of digits, turned into the entries' form.
        {"Device signature = 1E 95 0F (ATmega328P, ATA6614Q, LGT8F328P)\n", "0x1e950f"},
        {"Device signature = 1e 93 07\n", "0x1e9307"},
        {"Device signature = 1E 95 0F", "0x1e950f"},
        // Neither form.
        {"Device signature = 1E 95\n", std::nullopt},
        {"Device signature = 1E 95 0F0\n", std::nullopt},
        {"Device signature = 1E-95-0F\n", std::nullopt},
        {"Device signature = 0x1e93\n", std::nullopt},
        {"Device signature = 0x1e93zz\n", std::nullopt},
        {"Reading signature memory ...\nAvrdude done.  Thank you.\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [log, expected] : rows)
        EXPECT_EQ(SignatureFromLog(log), expected) << log;
}

TEST(SignatureFromResultFile, ReadsThreeByteValues)
{
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"0x1e,0x95,0xf\n", "0x1e950f"},
        {"0x1e,0x93,0x7", "0x1e9307"},
        {"0x1E,0x95,0x0F\r\n", "0x1e950f"},
        {"0x0\n", std::nullopt},
        {"0x1e,0x95\n", std::nullopt},
        {"0x1e,0x95,0xf,0x1\n", std::nullopt},
        {"0x1e,0x95,0x1ff\n", std::nullopt},
        {"0x1e,,0xf\n", std::nullopt},
        {"1e,95,0f\n", std::nullopt},
        {"0x1e,0x95,0xg\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(SignatureFromResultFile(text), expected) << text;
}

}  // namespace
}  // namespace velmora
