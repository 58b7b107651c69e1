#include "fuses/FuseWorkflow.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/BusyScope.h"
#include "catalog/PartMemoryInfo.h"
#include "catalog/Selections.h"
#include "fuses/BrickGuard.h"
#include "fuses/LockFuseBits.h"
#include "tool/TextFile.h"

namespace velmora {

std::string ByteReadReport;
std::string WriteNames;
std::string WriteArgs;

namespace {

constexpr const char* kExchangeFile = "velmora1.tmp";

[[nodiscard]] std::string HexByte(std::uint8_t value)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(value));
    return digits;
}

// A boot loader answers the tool's fuse and lock reads with 0x00 (Optiboot
// and ATmegaBOOT on the test board, as on an Uno): every box would show
// programmed. Nothing a boot loader answered alike for every byte can be
// told from the chip's own bytes, and a write from there would send values
// nobody read.
[[nodiscard]] bool ReadThroughBootLoader(const std::array<bool, kByteMemoryCount>& read)
{
    const ProgrammerDetails* programmer = SelectedProgrammerDetails();
    if (programmer == nullptr || !programmer->IsBootLoader())
        return false;
    bool any = false;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!read[i])
            continue;
        if (ReadBytes[i] != 0x00)
            return false;
        any = true;
    }
    return any;
}

}  // namespace

std::string BootLoaderFuseNotice(const std::string& programmer)
{
    return "These are not the chip's fuse and lock bytes: the programmer " + programmer +
           " is a boot loader, which can neither read nor write them and answers 0x00 for every byte. Read or "
           "change them with an ISP programmer.";
}

FuseWorkflow::FuseWorkflow(MainControls& controls, Dialogs& dialogs, AvrdudeRunner& runner)
    : controls_(controls), dialogs_(dialogs), runner_(runner), modern_(controls, dialogs, runner)
{
}

bool FuseWorkflow::ReadByteMemory(std::uint32_t descriptor, ByteMemory memory)
{
    if (memory < 0 || memory >= kByteMemoryCount)
        return false;
    const std::string name(kByteMemoryNames[static_cast<std::size_t>(memory)]);

    if ((descriptor & kSizeMask) == 0) {
        if (dialog_ != nullptr)
            dialog_->HideGroup(memory);
        return true;
    }

    if ((descriptor & kReadFlag) == 0) {
        dialogs_.ShowMessage("'" + name + "' byte is not readable for this microcontroller!");
        ByteReadReport += name + ": ???\n";
        if (dialog_ != nullptr)
            dialog_->ShowByteBits(memory, -1);
        return true;
    }

    // A run whose tool writes no file must not leave the previous byte's
    // value behind to be taken for this one.
    std::error_code removeError;
    std::filesystem::remove(kExchangeFile, removeError);
    if (removeError && std::filesystem::exists(kExchangeFile)) {
        dialogs_.ShowMessage(CannotOpenFileMessage(kExchangeFile));
        return false;
    }

    controls_.SetLabelCaption(Label::CommandLine2, "-U " + name + ":r:" + kExchangeFile + ":h ");
    if (!runner_.RunAvrdude("Read " + name))
        return false;

    const std::optional<std::string> text = LoadTextFile(kExchangeFile);
    if (!text) {
        dialogs_.ShowMessage(CannotOpenFileMessage(kExchangeFile));
        return false;
    }
    ByteReadReport += name + ": " + *text;

    // The tool writes one byte as "0x" and its hexadecimal digits; anything
    // else ends the operation without a message.
    unsigned int value = 0;
    if (std::sscanf(text->c_str(), "0x%02x", &value) != 1)
        return false;
    ReadBytes[static_cast<std::size_t>(memory)] = static_cast<std::uint8_t>(value);
    readThisUse_[static_cast<std::size_t>(memory)] = true;
    if (dialog_ != nullptr)
        dialog_->ShowByteBits(memory, ReadBytes[static_cast<std::size_t>(memory)]);
    return true;
}

void FuseWorkflow::AppendByteWrite(std::uint8_t edited, std::uint8_t read, std::string_view name)
{
    if (edited == read)
        return;
    if (!WriteArgs.empty()) {
        WriteArgs += " ";
        WriteNames += ",";
    }
    WriteArgs += "-U ";
    WriteArgs += name;
    WriteArgs += ":w:0x" + HexByte(edited) + ":m";
    WriteNames += name;
}

void FuseWorkflow::RecordBytes(bool written)
{
    std::string text;
    std::int64_t count = 0;
    for (int m = 0; m < kByteMemoryCount; ++m) {
        const auto i = static_cast<std::size_t>(m);
        const std::string line = std::string(kByteMemoryNames[i]) + ": 0x";
        const bool readOk = ByteReadReport.starts_with(line) || ByteReadReport.find("\n" + line) != std::string::npos;
        const bool kept = written ? EditedBytes[i] != ReadBytes[i] : readOk;
        if (!kept)
            continue;
        text += std::string(kByteMemoryNames[i]) + ": 0x" + HexByte(written ? EditedBytes[i] : ReadBytes[i]) + "\n";
        ++count;
    }
    (void)history_->RecordBytes(PartId, written, text, count);
}

bool FuseWorkflow::EditBytes()
{
    for (;;) {
        if (!dialog_->ShowModal())
            return false;
        // A byte that was not read in this use is never written, whatever its
        // boxes say: its stored value is stale or the program-start 0, and a
        // lock byte written from it can lock the chip.
        for (std::size_t i = 0; i < readThisUse_.size(); ++i) {
            if (!readThisUse_[i])
                EditedBytes[i] = ReadBytes[i];
        }
        // The write button is enabled only after a change; without one there
        // is nothing to write.
        if (!AnyByteEdited())
            return false;
        // A change that can leave the chip unreachable is named first. No to
        // the warning goes back to the dialog with the boxes as the user
        // left them, so a second look costs no edit.
        const std::string warning = BrickWarningText(PartId, ReadBytes, EditedBytes);
        if (warning.empty() || dialogs_.AskWarning(warning))
            return true;
    }
}

void FuseWorkflow::Button_FusesLocksClick()
{
    // A click while this operation or another run waits would reset the
    // dialog and the texts under the running one.
    // The part the tool gets, read through UPDI or TPI whatever its ISP
    // opcodes say, goes to the modern workflow.
    const PartDetails* details = SelectedPartDetails();
    const bool modern = details != nullptr && details->UpdiOrTpi() && modern_.HasDialog();
    if (active_ || runner_.Busy() || (!modern && dialog_ == nullptr))
        return;
    if (CurrentPart == nullptr) {
        dialogs_.ShowMessage(kChoosePartMessage);
        return;
    }
    BusyScope busy(active_);
    if (modern) {
        // Copied, as the list may change while a run waits.
        const PartDetails part = *details;
        modern_.Run(part);
        return;
    }
    // The part may be changed, or the list freed, while a run waits.
    const PartMemoryInfo part = *CurrentPart;

    dialog_->ResetColumns();
    ByteReadReport.clear();
    readThisUse_.fill(false);
    for (int m = 0; m < kByteMemoryCount; ++m) {
        const auto memory = static_cast<ByteMemory>(m);
        if (!ReadByteMemory(part[kByteMemoryWord[static_cast<std::size_t>(m)]], memory))
            return;
    }
    if (ByteReadReport.empty())
        return;

    if (ReadThroughBootLoader(readThisUse_)) {
        dialog_->ShowReadOnlyNotice(BootLoaderFuseNotice(ProgrammerId));
        // Not the chip's bytes: none of them is ever written, nor kept as
        // the chip's in the history.
        readThisUse_.fill(false);
    } else if (history_ != nullptr) {
        RecordBytes(false);
    }

    EditedBytes = ReadBytes;
    if (!EditBytes())
        return;

    auto changed = [](ByteMemory memory) {
        return EditedBytes[static_cast<std::size_t>(memory)] != ReadBytes[static_cast<std::size_t>(memory)];
    };
    const bool lockChanged = changed(kLockByte) || changed(kLockbitsByte);
    const bool fuseChanged =
        changed(kFuseByte) || changed(kEfuseByte) || changed(kHfuseByte) || changed(kLfuseByte);
    WriteNames = "lock- and fuse-bytes";
    if (lockChanged && !fuseChanged)
        WriteNames = "lock-byte";
    else if (!lockChanged && part[kFuse] != 0)
        WriteNames = "fuse-byte";
    else if (!lockChanged && part[kLfuse] != 0)
        WriteNames = "fuse-bytes";

    if (!dialogs_.AskYesNo("Write " + WriteNames + " to chip.\nAre you sure?"))
        return;

    WriteArgs.clear();
    WriteNames.clear();
    for (ByteMemory memory : {kFuseByte, kEfuseByte, kHfuseByte, kLfuseByte, kLockByte, kLockbitsByte}) {
        const auto i = static_cast<std::size_t>(memory);
        AppendByteWrite(EditedBytes[i], ReadBytes[i], kByteMemoryNames[i]);
    }

    controls_.SetLabelCaption(Label::CommandLine2, WriteArgs);
    // Nothing follows the write: the bytes are not read back.
    if (runner_.RunAvrdude("Write " + WriteNames + " to chip") && history_ != nullptr)
        RecordBytes(true);
}

}  // namespace velmora
