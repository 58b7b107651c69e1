#pragma once

// The fixture the tests share that drive Velmora's main window logic with
// Debian's avrdude 7.1 against the simulated board: a program folder with
// the system's avrdude.conf and avrdude.exe as a link to /usr/bin/avrdude,
// the test's FakeMainView, the real launcher. The tool needs real time, so
// the runner's pauses wait, but only while the tool runs: a pause returns
// as soon as the tool has ended, and the runner's time limit is never
// waited for.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindowLogic.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"

namespace velmora::testing {

class VelmoraOnBoardTest : public ::testing::Test {
protected:
    static constexpr const char* kTool = "/usr/bin/avrdude";
    static constexpr const char* kConf = "/etc/avrdude.conf";

    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kTool) && std::filesystem::exists(kConf))
            << "Debian's avrdude is not installed";
        ResetSelections();
        folder = std::make_unique<ProgramFolder>(ReadWhole(kConf), /*withTool=*/false);
        std::filesystem::create_symlink(kTool, folder->Path() / "avrdude.exe");
        view.onPause = [this](int milliseconds) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (launcher.Running() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        form = std::make_unique<MainWindowLogic>(view, view, view, view, launcher);
        ASSERT_TRUE(form->FormCreate(folder->WithSeparator() + "velmora", flashGrid, eepromGrid));
    }

    void TearDown() override
    {
        board.reset();
        ResetSelections();
    }

    // Velmora set to the board: the programmer, and the board's terminal as
    // the port (after a restart the terminal has another name).
    void UseProgrammer(const std::string& id)
    {
        view.combos[Combo::PgmType].index = -1;
        view.combos[Combo::PgmType].text = id;
        form->ComboBox_PgmTypeChange();
    }
    void UseBoardPort()
    {
        view.combos[Combo::Port].index = -1;
        view.combos[Combo::Port].text = board->Port();
        form->ComboBox_PortChange();
    }

    // A part picked from the list.
    void SelectPart(const std::string& id)
    {
        const int index = PartIndex(id);
        ASSERT_GE(index, 0) << "no part " << id;
        view.combos[Combo::McuType].index = index;
        form->ComboBox_McuTypeChange();
    }

    [[nodiscard]] int PartIndex(const std::string& id) const
    {
        const auto& items = view.combos.at(Combo::McuType).items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (CutAtFirstBlank(items[i]) == id)
                return static_cast<int>(i);
        return -1;
    }

    [[nodiscard]] std::string SelectedPartId() const
    {
        const auto& combo = view.combos.at(Combo::McuType);
        if (combo.index < 0 || combo.index >= static_cast<int>(combo.items.size()))
            return {};
        return CutAtFirstBlank(combo.items[static_cast<std::size_t>(combo.index)]);
    }

    // AutoDetect, started with `start` picked: it picks `part` and says
    // nothing, and the log names the chip's signature ("0x1e950f").
    void ExpectAutoDetectFinds(const std::string& start, const std::string& part, const std::string& signature)
    {
        SCOPED_TRACE("AutoDetect from " + start);
        SelectPart(start);
        view.messages.clear();
        form->Button_AutoDetectClick();
        EXPECT_EQ(SelectedPartId(), part) << Context();
        EXPECT_EQ(PartId, part);
        EXPECT_TRUE(view.messages.empty()) << Context();
        EXPECT_NE(view.LogText().find("device signature = " + signature), std::string::npos) << Context();
    }

    // Velmora's write "to Chip" of a buffer that holds `bytes`, its question
    // answered Yes.
    void WriteFlash(const std::vector<std::uint8_t>& bytes)
    {
        Write(FlashBuffer, Radio::WriteFlash, &MainWindowLogic::Button_WrFlashClick, bytes);
    }
    void WriteEeprom(const std::vector<std::uint8_t>& bytes)
    {
        Write(EepromBuffer, Radio::WriteEeprom, &MainWindowLogic::Button_WrEepromClick, bytes);
    }

    // Velmora's read "from Chip": it succeeds, says nothing, and the buffer
    // (filled with other bytes before) holds `expected`.
    void ExpectReadFlashGives(const std::vector<std::uint8_t>& expected)
    {
        ExpectReadGives(FlashBuffer, Radio::ReadFlash, &MainWindowLogic::Button_RdFlashClick, expected);
    }
    void ExpectReadEepromGives(const std::vector<std::uint8_t>& expected)
    {
        ExpectReadGives(EepromBuffer, Radio::ReadEeprom, &MainWindowLogic::Button_RdEepromClick, expected);
    }

    // What a failure message shows: the messages with their details, the
    // last run's log and the board's log.
    [[nodiscard]] std::string Context() const
    {
        std::string text = "--- messages ---\n";
        for (std::size_t i = 0; i < view.messages.size(); ++i) {
            text += view.messages[i] + "\n";
            if (i < view.messageDetails.size() && !view.messageDetails[i].empty())
                text += view.messageDetails[i] + "\n";
        }
        return text + "--- log ---\n" + view.LogText() + "\n--- board ---\n" + (board ? board->Log() : "");
    }

private:
    using Click = void (MainWindowLogic::*)();

    void Write(MemoryBuffer& buffer, Radio radio, Click click, const std::vector<std::uint8_t>& bytes)
    {
        Fill(buffer, bytes);
        view.radios[radio] = 0;
        view.answers = {true};
        (form.get()->*click)();
    }

    void ExpectReadGives(MemoryBuffer& buffer, Radio radio, Click click, const std::vector<std::uint8_t>& expected)
    {
        Fill(buffer, Pattern(expected.size() + 99, 0xbad));  // replaced by the read
        view.messages.clear();
        view.radios[radio] = 1;
        (form.get()->*click)();
        EXPECT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
        EXPECT_TRUE(view.messages.empty()) << Context();
        EXPECT_TRUE(Holds(buffer, expected));
    }

protected:
    std::unique_ptr<ProgramFolder> folder;
    FakeMainView view;
    PosixToolLauncher launcher;
    GridModel flashGrid{kFlashGridInitialRows};
    GridModel eepromGrid{kEepromGridInitialRows};
    std::unique_ptr<MainWindowLogic> form;
    std::unique_ptr<SimulatedBoard> board;
};

}  // namespace velmora::testing
