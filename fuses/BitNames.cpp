#include "fuses/BitNames.h"

#include <cstddef>

namespace velmora {

// Index 0 ("-") stands for a bit without a name. A description that ends in
// "!" marks a bit whose programming can lock the user out of the chip.
const std::array<BitName, 45> BitNameTable = {{
    {"-", "?"},  // 0
    {"BLB01", "BootLoader Lock option"},  // 1
    {"BLB02", "BootLoader Lock option"},  // 2
    {"BLB11", "BootLoader Lock option"},  // 3
    {"BLB12", "BootLoader Lock option"},  // 4
    {"BODEN", "Brown-Out Detector Enable"},  // 5
    {"BODLEVEL0", "Brown-Out Detector trigger Level"},  // 6
    {"BODLEVEL1", "Brown-Out Detector trigger Level"},  // 7
    {"BODLEVEL2", "Brown-Out Detector trigger Level"},  // 8
    {"BOOTRST", "Reset jumps to Bootloader"},  // 9
    {"BOOTSZ0", "Bootloader section Size"},  // 10
    {"BOOTSZ1", "Bootloader section Size"},  // 11
    {"CKDIV8", "Clock Divide by 8"},  // 12
    {"CKOPT", "Clock output Option: rail-to-rail swing"},  // 13
    {"CKOUT", "system Clock Output on a port pin"},  // 14
    {"CKSEL0", "Clock Selector"},  // 15
    {"CKSEL1", "Clock Selector"},  // 16
    {"CKSEL2", "Clock Selector"},  // 17
    {"CKSEL3", "Clock Selector"},  // 18
    {"CompMode", "Compatibility Mode"},  // 19
    {"DWEN", "DebugWire Enable"},  // 20
    {"EESAVE", "EEPROM Save - preserve during chip erase"},  // 21
    {"FSTRT", "Fast Start-up"},  // 22
    {"HWBE", "HardWare Boot Enable"},  // 23
    {"JTAGEN", "JTAG Enable"},  // 24
    {"LB1", "Lock option!"},  // 25
    {"LB2", "Lock option!"},  // 26
    {"M103C", "Mode of compatibility with Mega103"},  // 27
    {"M161C", "Mode of compatibility with Mega161"},  // 28
    {"OCDEN", "On-Chip Debugger Enable"},  // 29
    {"PLLCK", "use PLL for internal Clock"},  // 30
    {"PSC0RB", "Power Stage Controller 0 Reset Behaviour"},  // 31
    {"PSC1RB", "Power Stage Controller 1 Reset Behaviour"},  // 32
    {"PSC2RB", "Power Stage Controller 2 Reset Behaviour"},  // 33
    {"PSCRV", "Power Stage Controllers Output Reset Value"},  // 34
    {"RSTDISBL", "Reset Disable!"},  // 35
    {"S8515C", "Mode of compatibility with 8515"},  // 36
    {"S8535C", "Mode of compatibility with 8535"},  // 37
    {"SELFPRGEN", "Self-Programming Enable"},  // 38
    {"SPIEN", "programming via SPI Enable!"},  // 39
    {"SUT", "Start-Up Time selector"},  // 40
    {"SUT0", "Start-Up Time selector"},  // 41
    {"SUT1", "Start-Up Time selector"},  // 42
    {"TA0SEL", "reserved for factory tests"},  // 43
    {"WDTON", "WatchDog is always turned On"},  // 44
}};

// Eight words per layout, bit 7 first, each after one blank. The empty slots
// are kept so that the slot numbers the families use stay as they are.
const std::array<std::string_view, 60> BitLayoutTable = {
    " - - - - - - - -",  // 0
    " - - - - - - LB2 LB1",  // 1
    " - - BLB12 BLB11 BLB02 BLB01 LB2 LB1",  // 2
    " - - - - - LB2 LB1 -",  // 3
    "",  // 4
    "",  // 5
    "",  // 6
    "",  // 7
    "",  // 8
    "",  // 9
    " - - - - - - - SELFPRGEN",  // 10
    " - - - - - - CompMode WDTON",  // 11
    " - - - - - - M103C WDTON",  // 12
    " - - - - - BODLEVEL1 BODLEVEL0 -",  // 13
    " - - - - - BODLEVEL1 BODLEVEL0 RSTDISBL",  // 14
    " - - - - - BODLEVEL2 BODLEVEL1 BODLEVEL0",  // 15
    " - - - - - BOOTSZ1 BOOTSZ0 BOOTRST",  // 16
    " - - - - BODLEVEL2 BODLEVEL1 BODLEVEL0 RSTDISBL",  // 17
    " - - - - BODLEVEL2 BODLEVEL1 BODLEVEL0 TA0SEL",  // 18
    " - - - - HWBE BODLEVEL2 BODLEVEL1 BODLEVEL0",  // 19
    " - - - - M161C BODLEVEL2 BODLEVEL1 BODLEVEL0",  // 20
    " PSC2RB PSC1RB PSC0RB PSCRV - BOOTSZ1 BOOTSZ0 BOOTRST",  // 21
    "",  // 22
    "",  // 23
    "",  // 24
    "",  // 25
    "",  // 26
    "",  // 27
    "",  // 28
    "",  // 29
    " - - - - - BOOTSZ1 BOOTSZ0 BOOTRST",  // 30
    " - - - RSTDISBL SPIEN EESAVE BODLEVEL BODEN",  // 31
    " - - - SELFPRGEN DWEN BODLEVEL1 BODLEVEL0 RSTDISBL",  // 32
    " DWEN RSTDISBL SPIEN WDTON EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 33
    " OCDEN JTAGEN SPIEN CKOPT EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 34
    " OCDEN JTAGEN SPIEN WDTON EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 35
    " RSTDISBL DWEN SPIEN WDTON EESAVE BODLEVEL2 BODLEVEL1 BODLEVEL0",  // 36
    " RSTDISBL DWEN SPIEN WDTON EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 37
    " RSTDISBL WDTON SPIEN CKOPT EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 38
    " S8515C WDTON SPIEN CKOPT EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 39
    " S8535C WDTON SPIEN CKOPT EESAVE BOOTSZ1 BOOTSZ0 BOOTRST",  // 40
    "",  // 41
    "",  // 42
    "",  // 43
    "",  // 44
    "",  // 45
    "",  // 46
    "",  // 47
    "",  // 48
    "",  // 49
    " BODLEVEL BODEN SPIEN - CKSEL3 CKSEL2 CKSEL1 CKSEL0",  // 50
    " BODLEVEL BODEN SUT1 SUT0 CKSEL3 CKSEL2 CKSEL1 CKSEL0",  // 51
    " CKDIV8 CKOUT SUT1 SUT0 - - CKSEL1 CKSEL0",  // 52
    " CKDIV8 CKOUT SUT1 SUT0 CKSEL3 CKSEL2 CKSEL1 CKSEL0",  // 53
    " PLLCK CKOPT SUT1 SUT0 CKSEL3 CKSEL2 CKSEL1 CKSEL0",  // 54
    " - - - - - CKOUT WDTON RSTDISBL",  // 55
    " - - - - - FSTRT SPIEN -",  // 56
    " - - BOOTRST SPIEN SUT CKSEL2 CKSEL1 CKSEL0",  // 57
    " - - SPIEN BODLEVEL BODEN CKSEL2 CKSEL1 CKSEL0",  // 58
    " SPIEN EESAVE WDTON CKDIV8 SUT1 SUT0 CKSEL1 CKSEL0",  // 59
};

// Lock, extended, high and low layout per family; slot 0 for a byte that
// has no named bits.
const std::array<FamilyLayout, 32> FamilyLayoutTable = {{
    {0, 0, 0, 0},  // 0
    {3, 0, 0, 58},  // 1
    {1, 0, 0, 0},  // 2
    {1, 0, 0, 55},  // 3
    {1, 0, 0, 51},  // 4
    {1, 0, 31, 54},  // 5
    {1, 0, 32, 59},  // 6
    {1, 10, 36, 0},  // 7
    {1, 10, 36, 52},  // 8
    {1, 10, 36, 53},  // 9
    {2, 0, 0, 0},  // 10
    {2, 0, 0, 56},  // 11
    {2, 0, 0, 57},  // 12
    {2, 0, 39, 51},  // 13
    {2, 0, 40, 51},  // 14
    {2, 0, 30, 50},  // 15
    {2, 0, 34, 51},  // 16
    {2, 0, 38, 51},  // 17
    {2, 19, 33, 53},  // 18
    {2, 19, 35, 53},  // 19
    {2, 20, 35, 53},  // 20
    {2, 21, 36, 53},  // 21
    {2, 10, 36, 53},  // 22
    {2, 11, 34, 51},  // 23
    {2, 12, 34, 51},  // 24
    {2, 13, 35, 53},  // 25
    {2, 14, 35, 53},  // 26
    {2, 15, 35, 53},  // 27
    {2, 15, 37, 53},  // 28
    {2, 16, 36, 53},  // 29
    {2, 17, 35, 53},  // 30
    {2, 18, 35, 53},  // 31
}};

// Keyed by the part ids of avrdude.conf.
const std::array<PartFamily, 96> PartFamilyTable = {{
    {"t11", 0},  // 0
    {"t12", 0},  // 1
    {"t13", 6},  // 2
    {"t15", 0},  // 3
    {"1200", 0},  // 4
    {"4414", 11},  // 5
    {"2313", 0},  // 6
    {"2333", 1},  // 7
    {"2343", 0},  // 8
    {"4433", 0},  // 9
    {"4434", 11},  // 10
    {"8515", 11},  // 11
    {"8535", 11},  // 12
    {"m103", 4},  // 13
    {"m64", 23},  // 14
    {"m128", 24},  // 15
    {"c128", 31},  // 16
    {"c64", 31},  // 17
    {"c32", 31},  // 18
    {"m16", 16},  // 19
    {"m164p", 27},  // 20
    {"m324p", 27},  // 21
    {"m644", 27},  // 22
    {"m644p", 27},  // 23
    {"m1284p", 27},  // 24
    {"m162", 20},  // 25
    {"m163", 15},  // 26
    {"m169", 30},  // 27
    {"m329", 26},  // 28
    {"m329p", 26},  // 29
    {"m3290", 26},  // 30
    {"m3290p", 26},  // 31
    {"m649", 25},  // 32
    {"m6490", 25},  // 33
    {"m32", 16},  // 34
    {"m161", 12},  // 35
    {"m8", 17},  // 36
    {"m8515", 13},  // 37
    {"m8535", 14},  // 38
    {"t26", 5},  // 39
    {"t261", 9},  // 40
    {"t461", 9},  // 41
    {"t861", 9},  // 42
    {"m48", 22},  // 43
    {"m88", 29},  // 44
    {"m168", 29},  // 45
    {"t88", 8},  // 46
    {"m328p", 28},  // 47
    {"t2313", 9},  // 48
    {"pwm2", 21},  // 49
    {"pwm3", 21},  // 50
    {"pwm2b", 21},  // 51
    {"pwm3b", 21},  // 52
    {"t25", 7},  // 53
    {"t45", 7},  // 54
    {"t85", 7},  // 55
    {"m640", 27},  // 56
    {"m1280", 27},  // 57
    {"m1281", 27},  // 58
    {"m2560", 27},  // 59
    {"m2561", 27},  // 60
    {"m128rfa1", 27},  // 61
    {"t24", 9},  // 62
    {"t44", 9},  // 63
    {"t84", 9},  // 64
    {"m32u4", 19},  // 65
    {"usb646", 19},  // 66
    {"usb647", 19},  // 67
    {"usb1286", 19},  // 68
    {"usb1287", 19},  // 69
    {"usb162", 18},  // 70
    {"usb82", 18},  // 71
    {"m325", 26},  // 72
    {"m645", 25},  // 73
    {"m3250", 26},  // 74
    {"m6450", 25},  // 75
    {"x64a1", 0},  // 76
    {"x128a1", 0},  // 77
    {"x128a1d", 0},  // 78
    {"x192a1", 0},  // 79
    {"x256a1", 0},  // 80
    {"x64a3", 0},  // 81
    {"x128a3", 0},  // 82
    {"x192a3", 0},  // 83
    {"x256a3", 0},  // 84
    {"x256a3b", 0},  // 85
    {"x16a4", 0},  // 86
    {"x32a4", 0},  // 87
    {"x64a4", 0},  // 88
    {"x128a4", 0},  // 89
    {"ucr2", 0},  // 90
    {"t4", 3},  // 91
    {"t5", 3},  // 92
    {"t8", 3},  // 93
    {"t9", 3},  // 94
    {"t10", 3},  // 95
}};

std::array<BitNameRow, kBitRowCount> PartBitNames{};

namespace {

[[nodiscard]] std::uint8_t BitNameIndex(std::string_view word)
{
    for (std::size_t i = 0; i < BitNameTable.size(); ++i) {
        if (BitNameTable[i].name == word)
            return static_cast<std::uint8_t>(i);
    }
    return 0;
}

}  // namespace

void ParseBitLayout(int slot, BitNameRow& row)
{
    if (slot < 0 || slot >= static_cast<int>(BitLayoutTable.size()))
        return;
    const std::string_view text = BitLayoutTable[static_cast<std::size_t>(slot)];
    // Bit 0 is the last word, so the walk goes from the end; what stands
    // before the first blank is no word.
    std::size_t wordEnd = text.size();
    std::size_t position = 0;
    for (std::size_t i = text.size(); i > 0 && position < row.size(); --i) {
        const std::size_t blank = i - 1;
        if (text[blank] != ' ')
            continue;
        row[position++] = BitNameIndex(text.substr(blank + 1, wordEnd - blank - 1));
        wordEnd = blank;
    }
}

namespace {

[[nodiscard]] const FamilyLayout& LayoutOfPart(const std::string& partId)
{
    std::size_t family = 0;
    for (const PartFamily& entry : PartFamilyTable) {
        if (entry.partId == partId) {
            family = entry.family;
            break;
        }
    }
    if (family >= FamilyLayoutTable.size())
        family = 0;
    return FamilyLayoutTable[family];
}

// The four rows of a part's family parsed into `rows`.
void ParseFamilyRows(const std::string& partId, std::array<BitNameRow, kBitRowCount>& rows)
{
    const FamilyLayout& layout = LayoutOfPart(partId);
    ParseBitLayout(layout.lock, rows[kLockRow]);
    ParseBitLayout(layout.extended, rows[kExtendedRow]);
    ParseBitLayout(layout.high, rows[kHighRow]);
    ParseBitLayout(layout.low, rows[kLowRow]);
}

}  // namespace

void SelectPartBitNames(const std::string& partId) { ParseFamilyRows(partId, PartBitNames); }

std::array<BitNameRow, kBitRowCount> BitNamesOfPart(const std::string& partId)
{
    std::array<BitNameRow, kBitRowCount> rows{};
    ParseFamilyRows(partId, rows);
    return rows;
}

bool LayoutMarksBitUnused(const std::string& partId, BitRow row, int bit)
{
    if (row < 0 || row >= kBitRowCount || bit < 0 || bit > 7)
        return false;
    const FamilyLayout& layout = LayoutOfPart(partId);
    const std::uint8_t slots[kBitRowCount] = {layout.lock, layout.extended, layout.high, layout.low};
    const std::string_view text = BitLayoutTable[slots[row]];
    // The words from the last (bit 0) on, as ParseBitLayout reads them.
    std::array<std::string_view, 8> words{};
    std::size_t wordEnd = text.size();
    std::size_t position = 0;
    for (std::size_t i = text.size(); i > 0 && position < words.size(); --i) {
        if (text[i - 1] != ' ')
            continue;
        words[position++] = text.substr(i, wordEnd - i);
        wordEnd = i - 1;
    }
    bool anyNamed = false;
    for (const std::string_view word : words)
        anyNamed = anyNamed || (!word.empty() && word != "-");
    return anyNamed && words[static_cast<std::size_t>(bit)] == "-";
}

BitRow RowForMemory(ByteMemory memory)
{
    switch (memory) {
    case kLockByte:
    case kLockbitsByte:
        return kLockRow;
    case kEfuseByte:
        return kExtendedRow;
    case kHfuseByte:
        return kHighRow;
    case kFuseByte:
    case kLfuseByte:
    default:
        return kLowRow;
    }
}

}  // namespace velmora
