#pragma once

#include <string>

#include "seams/Dialogs.h"
#include "seams/MainControls.h"
#include "seams/StatusSurface.h"
#include "buffers/ImageFiles.h"
#include "catalog/PartMemoryInfo.h"
#include "tool/ChipHistory.h"
#include "tool/DeviceSignature.h"
#include "tool/Runner.h"

namespace velmora {

// The exchange files with the tool, in the program folder.
inline constexpr const char* kExchangeFile = "velmora1.tmp";
inline constexpr const char* kCalibrationFile = "velmora2.tmp";
// Ends the file argument of every Flash and EEPROM transfer: raw bytes.
inline constexpr const char* RawFormatSuffix = ":r";

inline constexpr const char* kFileDialogTitle = "Choose the file to read or write...";
inline constexpr const char* kFlashFileFilter = "Hex-files (*.hex)|*.hex|Raw binary files (*.bin)|*.bin";
inline constexpr const char* kEepromFileFilter =
    "Hex-files (*.e2p; *.eep; *.hex)|*.e2p; *.eep; *.hex|Raw binary files (*.bin)|*.bin";
inline constexpr const char* kAutoDetectFailedMessage = "FAILURE!";
inline constexpr const char* kEmptyFlashMessage = "The Flash buffer holds no bytes: nothing to write to the chip.";
inline constexpr const char* kEmptyEepromMessage = "The Eeprom buffer holds no bytes: nothing to write to the chip.";

// The file-name part of a path: everything after its last backslash, slash or
// colon.
[[nodiscard]] std::string FileNamePart(const std::string& path);

// The tool bar's chip operations and the two file-name buttons.
class ChipOperations {
public:
    ChipOperations(MainControls& controls, StatusSurface& status, Dialogs& dialogs,
                   AvrdudeRunner& runner, ImageFiles& files, const PartList& parts);
    void Button_AutoDetectClick();
    void Button_RdFlashClick();
    void Button_RdEepromClick();
    void Button_WrFlashClick();
    void Button_WrEepromClick();
    void Button_CalibSigClick();
    void Button_EraseClick();
    void Button_FlashFileClick(const std::string& programFolder);   // OpenDialog1's initial folder
    void Button_EepromFileClick(const std::string& programFolder);

    // Where the images read from and written to the chip are kept; none until set.
    void SetHistory(ChipHistory* history) { history_ = history; }

    // Installed on a desktop, the program folder is one the launcher made
    // for the user, hidden in their data folder: the file dialog then opens
    // where the user last chose a file (in this session, or the folder of a
    // file box's full path from an earlier one), and first in `home`. Empty
    // (the default): it opens in the program folder, which a user who keeps
    // Velmora in a folder of their own chose.
    void SetFileDialogHome(std::string home) { dialogHome_ = std::move(home); }

private:
    struct Memory {
        Radio readRadio;
        Radio writeRadio;
        Edit fileName;
        MemoryBuffer& buffer;
        const char* name;              // the tool's memory name
        const char* readTitle;
        const char* writeTitle;
        const char* writeQuestion;
        const char* emptyMessage;      // a chip write of an empty buffer
        bool bootSection;              // a boot loader's own section may lie in it
    };

    [[nodiscard]] Memory FlashMemory() const;
    [[nodiscard]] Memory EepromMemory() const;
    void ReadMemory(const Memory& memory);
    void WriteMemory(const Memory& memory);
    // "to Chip" of a buffer that holds bytes: the question, the save of the
    // exchange file and the run.
    void WriteToChip(const Memory& memory);
    void ChooseFileName(Edit edit, const char* filter, const std::string& programFolder);
    // The folder the file dialog for `edit` opens in.
    [[nodiscard]] std::string FileDialogFolder(Edit edit, const std::string& programFolder) const;
    // True while a run or an image file's load or save is under way: a click
    // then is ignored, so it cannot disturb the one in progress.
    [[nodiscard]] bool Occupied() const;
    [[nodiscard]] bool Run(const std::string& title, const std::string& arguments,
                           RunKind kind = RunKind::Operation);

    MainControls& controls_;
    StatusSurface& status_;
    Dialogs& dialogs_;
    AvrdudeRunner& runner_;
    ImageFiles& files_;
    const PartList& parts_;
    ChipHistory* history_ = nullptr;
    std::string dialogHome_;
    std::string lastFolder_;  // of the file chosen last, with its "/"
};

}  // namespace velmora
