#include "tool/ChipOperations.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "base/PathParts.h"
#include "catalog/Selections.h"
#include "tool/BootSectionTrap.h"
#include "tool/TextFile.h"
#include "tool/ToolCommand.h"

namespace velmora {

namespace {

// Removed right before a run that is to fill it: the tool stops after a
// signature mismatch and still prints "Thank you.", and a file left from an
// earlier run must not be loaded as if it came from the chip.
void RemoveStale(const char* name) { std::remove(name); }

}  // namespace

std::string FileNamePart(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

ChipOperations::ChipOperations(MainControls& controls, StatusSurface& status, Dialogs& dialogs,
                               AvrdudeRunner& runner, ImageFiles& files, const PartList& parts)
    : controls_(controls), status_(status), dialogs_(dialogs), runner_(runner), files_(files), parts_(parts)
{
}

ChipOperations::Memory ChipOperations::FlashMemory() const
{
    return {Radio::ReadFlash, Radio::WriteFlash, Edit::FlashFileName, FlashBuffer, "flash",
            "Read Flash from chip", "Write Flash to chip", "Write Flash buffer to chip.\nAre you sure?",
            kEmptyFlashMessage, true};
}

ChipOperations::Memory ChipOperations::EepromMemory() const
{
    return {Radio::ReadEeprom, Radio::WriteEeprom, Edit::EepromFileName, EepromBuffer, "eeprom",
            "Read Eeprom from chip", "Write Eeprom to chip", "Write Eeprom buffer to chip.\nAre you sure?",
            kEmptyEepromMessage, false};
}

bool ChipOperations::Occupied() const { return runner_.Busy() || files_.Busy(); }

bool ChipOperations::Run(const std::string& title, const std::string& arguments, RunKind kind)
{
    controls_.SetLabelCaption(Label::CommandLine2, arguments);
    return runner_.RunAvrdude(title, kind);
}

void ChipOperations::Button_AutoDetectClick()
{
    if (Occupied())
        return;
    RemoveStale(kExchangeFile);
    if (!Run("Auto-detect MCU part", std::string("-U signature:r:") + kExchangeFile + ":h", RunKind::AutoDetect))
        return;

    // avrdude 7.x names the signature in the log on every run, 8.x only after
    // a mismatch (and in a form of its own); with the right part 8.x says
    // nothing, and the result file holds it.
    const std::string log = status_.LogText();
    std::optional<std::string> found = SignatureFromLog(log);
    if (!found) {
        if (const std::optional<std::string> file = LoadTextFile(kExchangeFile))
            found = SignatureFromResultFile(*file);
    }
    const std::string signature = found ? *found : ExtractSignature(log);
    if (!signature.empty()) {
        const int count = controls_.ComboCount(Combo::McuType);
        for (int i = 0; i < count; ++i) {
            if (controls_.ComboItem(Combo::McuType, i).find(signature) != std::string::npos) {
                controls_.SetComboIndex(Combo::McuType, i);
                ComboBox_McuTypeChange(controls_, parts_);
                break;
            }
        }
    }
    if (!signature.starts_with("0x")) {
        status_.SetIndicatorFill(IndicatorColour::Red);
        dialogs_.ShowMessage(kAutoDetectFailedMessage);
    }
}

void ChipOperations::ReadMemory(const Memory& memory)
{
    if (Occupied())
        return;
    if (controls_.RadioIndex(memory.readRadio) == 0) {  // "from File"
        memory.buffer.loadedLength = files_.LoadImageFile(controls_.EditText(memory.fileName), memory.buffer);
        // A HEX file with an error keeps what it stored before the error and
        // has said so; it stays red rather than turning lime over its message.
        const bool failed = memory.buffer.loadedLength < 0 || files_.LastLoadFailed();
        status_.SetIndicatorFill(failed ? IndicatorColour::Red : IndicatorColour::Lime);
        return;
    }
    RemoveStale(kExchangeFile);
    if (!Run(memory.readTitle, std::string("-U ") + memory.name + ":r:" + kExchangeFile + RawFormatSuffix))
        return;
    memory.buffer.loadedLength = files_.LoadImageFile(kExchangeFile, memory.buffer);
    if (history_ != nullptr && memory.buffer.loadedLength > 0)
        (void)history_->RecordImage(PartId, memory.name, false, memory.buffer.bytes, memory.buffer.loadedLength);
}

void ChipOperations::WriteMemory(const Memory& memory)
{
    if (Occupied())
        return;
    switch (controls_.RadioIndex(memory.writeRadio)) {
    case 0:  // "to Chip"
        // An empty buffer (nothing loaded yet, or a failed load) would send
        // the tool an empty file, and the run would report a success that
        // wrote nothing.
        if (memory.buffer.loadedLength <= 0) {
            dialogs_.ShowMessage(memory.emptyMessage);
            return;
        }
        WriteToChip(memory);
        return;
    case 1: {  // "to File"
        const std::string fileName = controls_.EditText(memory.fileName);
        if (!dialogs_.AskYesNo("Save buffer to the file '" + FileNamePart(fileName) + "' ?"))
            return;
        (void)files_.SaveImageFile(fileName, memory.buffer);
        return;
    }
    default:
        return;
    }
}

void ChipOperations::WriteToChip(const Memory& memory)
{
    // The image written: the whole buffer, or only the part below the boot
    // section of a boot loader that the whole image would overwrite.
    MemoryBuffer written = memory.buffer;
    const std::optional<std::uint32_t> limit =
        memory.bootSection ? BootLoaderWriteLimit(SelectedProgrammerDetails(), SelectedPartDetails()) : std::nullopt;
    const std::optional<BootSectionReach> reach =
        limit ? ReachIntoBootSection(memory.buffer.bytes, memory.buffer.loadedLength, *limit) : std::nullopt;
    if (reach) {
        const PartDetails* part = SelectedPartDetails();
        const std::string partName = part->desc.empty() ? PartId : part->desc;
        if (!dialogs_.AskChoice(BootSectionQuestion(*reach, partName, ProgrammerId), kWriteBelowBootSection,
                                kDoNotWrite))
            return;
        written.loadedLength = static_cast<std::int32_t>(reach->bootStart);
    } else if (!dialogs_.AskYesNo(memory.writeQuestion)) {
        return;
    }
    // Never program the chip from a file this save did not write. The raw
    // file holds just the bytes to write, and the tool writes and verifies
    // just those.
    if (!files_.SaveImageFile(kExchangeFile, written))
        return;
    memory.buffer.hexFile = written.hexFile;
    if (Run(memory.writeTitle, std::string("-U ") + memory.name + ":w:" + kExchangeFile + RawFormatSuffix) &&
        history_ != nullptr)
        (void)history_->RecordImage(PartId, memory.name, true, written.bytes, written.loadedLength);
}

void ChipOperations::Button_RdFlashClick() { ReadMemory(FlashMemory()); }
void ChipOperations::Button_RdEepromClick() { ReadMemory(EepromMemory()); }
void ChipOperations::Button_WrFlashClick() { WriteMemory(FlashMemory()); }
void ChipOperations::Button_WrEepromClick() { WriteMemory(EepromMemory()); }

void ChipOperations::Button_CalibSigClick()
{
    if (Occupied())
        return;
    // Without a part picked from the list there is no record to tell whether
    // the chip has calibration bytes: ask for the signature only.
    const bool withCalibration = CurrentPart != nullptr && (*CurrentPart)[kCalibration] != 0;
    std::string title = "Read signature bytes";
    std::string arguments = std::string("-U signature:r:") + kExchangeFile + ":h";
    if (withCalibration) {
        title = "Read signature and calibration bytes";
        arguments += std::string(" -U calibration:r:") + kCalibrationFile + ":h";
    }
    RemoveStale(kExchangeFile);
    if (withCalibration)
        RemoveStale(kCalibrationFile);
    if (!Run(title, arguments))
        return;

    const std::optional<std::string> signature = LoadTextFile(kExchangeFile);
    if (!signature) {
        dialogs_.ShowMessage(CannotOpenFileMessage(kExchangeFile));
        return;
    }
    std::string message = "Signature: " + *signature;
    if (withCalibration) {
        const std::optional<std::string> calibration = LoadTextFile(kCalibrationFile);
        if (!calibration) {
            dialogs_.ShowMessage(CannotOpenFileMessage(kCalibrationFile));
            return;
        }
        message += "\nCalibration: " + *calibration;
    }
    dialogs_.ShowMessage(message);
}

void ChipOperations::Button_EraseClick()
{
    if (Occupied())
        return;
    if (!dialogs_.AskYesNo("Erase entire chip.\nAre you sure?"))
        return;
    (void)Run("Erase chip", kEraseArguments);
}

std::string ChipOperations::FileDialogFolder(Edit edit, const std::string& programFolder) const
{
    if (dialogHome_.empty())
        return programFolder;
    // A folder that is gone is no place to open in.
    auto exists = [](const std::string& folder) {
        std::error_code error;
        return std::filesystem::is_directory(folder, error);
    };
    if (!lastFolder_.empty() && exists(lastFolder_))
        return lastFolder_;
    // The box's own file first, then the other box's.
    const Edit other = edit == Edit::FlashFileName ? Edit::EepromFileName : Edit::FlashFileName;
    for (const Edit box : {edit, other}) {
        const std::string name = controls_.EditText(box);
        const std::string folder = FolderOf(name);
        if (name.starts_with('/') && exists(folder))
            return folder;
    }
    return dialogHome_;
}

void ChipOperations::ChooseFileName(Edit edit, const char* filter, const std::string& programFolder)
{
    const std::optional<std::string> chosen = dialogs_.ChooseFile(kFileDialogTitle, filter, controls_.EditText(edit),
                                                                  FileDialogFolder(edit, programFolder));
    if (!chosen)
        return;
    controls_.SetEditText(edit, *chosen);
    // The dialog gives full paths; a bare name would say nothing of a folder.
    lastFolder_ = chosen->starts_with('/') ? FolderOf(*chosen) : std::string();
}

void ChipOperations::Button_FlashFileClick(const std::string& programFolder)
{
    ChooseFileName(Edit::FlashFileName, kFlashFileFilter, programFolder);
}

void ChipOperations::Button_EepromFileClick(const std::string& programFolder)
{
    ChooseFileName(Edit::EepromFileName, kEepromFileFilter, programFolder);
}

}  // namespace velmora
