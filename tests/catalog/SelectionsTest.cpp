#include "catalog/Selections.h"

#include <gtest/gtest.h>

#include "tests/catalog/CatalogTestFiles.h"
#include "tests/support/FakeMainView.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::Words;

class SelectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSelections();
        PartSelectionHook = [this](const std::string& id) { hookCalls.push_back(id); };
        view.SetComboItems(Combo::PgmType, {"usbasp (USBasp, http://www.fischl.de/usbasp/)", "stk500 (Atmel STK500)"});
        view.SetComboItems(Combo::Port, {"com1", "usb"});
        view.SetComboItems(Combo::McuType, {"t12 (ATtiny12) 0x1e9005", "m8 (ATmega8) 0x1e9307"});
        parts.push_back(std::make_unique<PartMemoryInfo>(Words({{kFlash, 1024}, {kLock, 0x3000001}})));
        parts.push_back(std::make_unique<PartMemoryInfo>(Words({{kFlash, 8192}, {kEeprom, 512}})));
    }
    void TearDown() override
    {
        PartSelectionHook = nullptr;
        ResetSelections();
    }

    [[nodiscard]] std::string CommandLine() const { return view.LabelCaption(Label::CommandLine1); }

    void SelectAll(int programmer, int port, int part)
    {
        view.SetComboIndex(Combo::PgmType, programmer);
        ComboBox_PgmTypeChange(view);
        view.SetComboIndex(Combo::Port, port);
        ComboBox_PortChange(view);
        view.SetComboIndex(Combo::McuType, part);
        ComboBox_McuTypeChange(view, parts);
    }

    FakeMainView view;
    PartList parts;
    std::vector<std::string> hookCalls;
};

TEST_F(SelectionsTest, PickedItemsGiveTheBaseCommandLine)
{
    SelectAll(0, 0, 0);
    EXPECT_EQ(ProgrammerId, "usbasp");
    EXPECT_EQ(PortName, "com1");
    EXPECT_EQ(PartId, "t12");
    EXPECT_EQ(CurrentPart, parts[0].get());
    EXPECT_EQ(CommandLine(), "avrdude.exe -c usbasp -P com1 -p t12");
    EXPECT_EQ(hookCalls, std::vector<std::string>{"t12"});
}

TEST_F(SelectionsTest, TypedTexts)
{
    SelectAll(1, 1, 1);
    view.SetComboText(Combo::PgmType, "avrisp extra words");
    ComboBox_PgmTypeChange(view);
    view.SetComboText(Combo::Port, "/dev/tty USB0 ");
    ComboBox_PortChange(view);
    view.SetComboText(Combo::McuType, "m328p (typed)");
    ComboBox_McuTypeChange(view, parts);

    EXPECT_EQ(ProgrammerId, "avrisp");
    EXPECT_EQ(PortName, "/dev/tty USB0 ");  // whole, blanks and all
    EXPECT_EQ(PartId, "m328p");
    // A typed part names no record: "?" still describes the part picked last.
    EXPECT_EQ(CurrentPart, parts[1].get());
    EXPECT_EQ(CommandLine(), "avrdude.exe -c avrisp -P /dev/tty USB0  -p m328p");
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"m8", "m328p"}));
}

TEST_F(SelectionsTest, LeadingBlankAndEmptyTextsLeaveEmptyValues)
{
    view.SetComboText(Combo::PgmType, " usbasp");
    ComboBox_PgmTypeChange(view);
    EXPECT_EQ(ProgrammerId, "");
    view.SetComboText(Combo::McuType, " t12");
    ComboBox_McuTypeChange(view, parts);
    EXPECT_EQ(PartId, "");
    EXPECT_EQ(hookCalls, std::vector<std::string>{""});
    EXPECT_EQ(CommandLine(), "avrdude.exe -c  -P  -p ");
}

TEST_F(SelectionsTest, EachChangeKeepsTheOtherTwoTexts)
{
    SelectAll(0, 0, 0);
    view.SetComboIndex(Combo::Port, 1);
    ComboBox_PortChange(view);
    EXPECT_EQ(CommandLine(), "avrdude.exe -c usbasp -P usb -p t12");
    view.SetComboIndex(Combo::PgmType, 1);
    ComboBox_PgmTypeChange(view);
    EXPECT_EQ(CommandLine(), "avrdude.exe -c stk500 -P usb -p t12");
    view.SetComboIndex(Combo::McuType, 1);
    ComboBox_McuTypeChange(view, parts);
    EXPECT_EQ(CommandLine(), "avrdude.exe -c stk500 -P usb -p m8");
    EXPECT_EQ(CurrentPart, parts[1].get());
    // The programmer and port handlers leave the part choice alone.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"t12", "m8"}));
}

TEST_F(SelectionsTest, NoHookConnectedIsFine)
{
    PartSelectionHook = nullptr;
    view.SetComboIndex(Combo::McuType, 1);
    ComboBox_McuTypeChange(view, parts);
    EXPECT_EQ(PartId, "m8");
}

TEST_F(SelectionsTest, InfoWithoutASelectedPartShowsNothing)
{
    // As at start-up with the part restored as typed text.
    view.SetComboText(Combo::McuType, "t12");
    ComboBox_McuTypeChange(view, parts);
    ASSERT_EQ(CurrentPart, nullptr);
    MemoryInfoText = "stale";
    Button_McuInfoClick(view, view);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(MemoryInfoText, "Size of:");

    // Nor after a part was picked and then a text typed over it.
    SelectAll(0, 0, 0);
    view.SetComboText(Combo::McuType, "m8");
    ComboBox_McuTypeChange(view, parts);
    Button_McuInfoClick(view, view);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(SelectionsTest, InfoListsTheMemoriesOfTheSelectedPart)
{
    parts[1] = std::make_unique<PartMemoryInfo>(Words({{kFlash, 16384},
                                                       {kEeprom, 512},
                                                       {kSignature, 3},
                                                       {kCalibration, 1},
                                                       {kLock, 0x3000001},
                                                       {kEfuse, 0x3000001},
                                                       {kHfuse, 0x3000001},
                                                       {kLfuse, 0x3000001}}));
    SelectAll(0, 0, 1);
    Button_McuInfoClick(view, view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0],
              "Size of:\n"
              "    flash - 16384\n"
              "    eeprom - 512\n"
              "    signature - 3\n"
              "    calibration - 1\n"
              "    lock - 1 (read/write)\n"
              "    efuse - 1 (read/write)\n"
              "    hfuse - 1 (read/write)\n"
              "    lfuse - 1 (read/write)");
}

TEST_F(SelectionsTest, MemoryInfoLines)
{
    struct Row {
        std::uint32_t word;
        const char* name;
        const char* line;
    };
    const Row rows[] = {
        {0, "calibration", ""},
        {0, "lock", ""},
        {1, "lock", "\n    lock - 1"},
        {0x1000001, "lockbits", "\n    lockbits - 1 (read)"},
        {0x2000001, "fuse", "\n    fuse - 1 (write)"},
        {0x3000002, "hfuse", "\n    hfuse - 2 (read/write)"},
        {0xFFFFFFFF, "lfuse", "\n    lfuse - 16777215"},
        {0xFFFFFFFF, "flash", "\n    flash - 16777215"},
        // Flags mean nothing outside the lock and fuse memories.
        {0x3000400, "eeprom", "\n    eeprom - 1024"},
        {0x1000003, "signature", "\n    signature - 3"},
        {0x4000001, "efuse", "\n    efuse - 1"},
    };
    for (const Row& row : rows) {
        MemoryInfoText = "Size of:";
        AppendMemoryInfoLine(row.word, row.name);
        EXPECT_EQ(MemoryInfoText, std::string("Size of:") + row.line) << row.name << " " << row.word;
    }
}

TEST_F(SelectionsTest, ChosenTextPrefersTheSelectedItem)
{
    view.SetComboIndex(Combo::Port, 1);
    EXPECT_EQ(ChosenText(view, Combo::Port), "usb");
    view.SetComboText(Combo::Port, "lpt1");
    EXPECT_EQ(ChosenText(view, Combo::Port), "lpt1");
}

}  // namespace
}  // namespace velmora
