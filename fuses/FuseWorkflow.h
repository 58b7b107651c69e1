#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "seams/Dialogs.h"
#include "seams/MainControls.h"
#include "fuses/ByteMemory.h"
#include "fuses/LockFuseDialog.h"
#include "fuses/ModernFuseWorkflow.h"
#include "tool/ChipHistory.h"
#include "tool/Runner.h"

namespace velmora {

inline constexpr const char* kChoosePartMessage = "Please choose a microcontroller from the list first.";

// What the dialog says when a boot loader answered 0x00 for every byte.
[[nodiscard]] std::string BootLoaderFuseNotice(const std::string& programmer);

// The texts of the last use; they stay until the next one.
extern std::string ByteReadReport;  // one entry per existing byte memory read
extern std::string WriteNames;      // the kind of bytes asked about, then the memories written
extern std::string WriteArgs;       // the -U arguments of the write run

// The "Fuses / Lock-bits" button: reads every lock and fuse byte the part has,
// one run each, lets the user edit them in the dialog and writes back only
// the bytes that changed, after a confirmation. A part that today's
// avrdude.conf gives UPDI or TPI (whose fuses have no ISP opcodes) goes to
// the modern workflow instead.
class FuseWorkflow {
public:
    FuseWorkflow(MainControls& controls, Dialogs& dialogs, AvrdudeRunner& runner);

    // The dialog is created after the main window.
    void SetDialog(LockFuseDialog* dialog) { dialog_ = dialog; }
    // Where the bytes read from and written to the chip are kept; none until set.
    void SetHistory(ChipHistory* history)
    {
        history_ = history;
        modern_.SetHistory(history);
    }
    // The dialog and the settings probe of the UPDI and TPI parts; without
    // that dialog they get the classic one.
    void SetModernDialog(ModernFuseDialog* dialog) { modern_.SetDialog(dialog); }
    void SetConfigProbe(ConfigProbe* probe) { modern_.SetProbe(probe); }

    void Button_FusesLocksClick();

    // One byte memory of the read: false stops the whole operation.
    [[nodiscard]] bool ReadByteMemory(std::uint32_t descriptor, ByteMemory memory);
    // Adds the memory to WriteArgs and WriteNames when its byte was changed.
    void AppendByteWrite(std::uint8_t edited, std::uint8_t read, std::string_view name);

private:
    // The dialog shown until the user closes it, or writes a change that
    // has no risk or whose warning he answers with Yes (true).
    [[nodiscard]] bool EditBytes();
    // Keeps the bytes read (those that had a value) or written in the history.
    void RecordBytes(bool written);

    MainControls& controls_;
    Dialogs& dialogs_;
    AvrdudeRunner& runner_;
    LockFuseDialog* dialog_ = nullptr;
    ChipHistory* history_ = nullptr;
    ModernFuseWorkflow modern_;
    bool active_ = false;
    // The memories whose byte came from the chip in this use; no other byte
    // is ever written.
    std::array<bool, kByteMemoryCount> readThisUse_{};
};

}  // namespace velmora
