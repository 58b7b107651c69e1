#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "seams/Dialogs.h"
#include "seams/EventLoop.h"
#include "seams/MainControls.h"
#include "seams/StatusSurface.h"
#include "buffers/GridModel.h"
#include "buffers/ImageFiles.h"
#include "catalog/PartMemoryInfo.h"
#include "fuses/ConfigProbe.h"
#include "fuses/FuseWorkflow.h"
#include "fuses/LockFuseDialog.h"
#include "fuses/ModernFuseDialog.h"
#include "tool/ChipHistory.h"
#include "tool/ChipOperations.h"
#include "tool/Runner.h"
#include "tool/ToolLauncher.h"

namespace velmora {

inline constexpr const char* kToolFilesMissingMessage =
    "Place this program in the same folder with files 'avrdude.conf' and 'avrdude.exe'!";
inline constexpr const char* kConfFileName = "avrdude.conf";

// The main window's behaviour without its widgets. The Qt form forwards every
// event to the handler of the same name here and shows what the logic sets
// through the seams.
class MainWindowLogic {
public:
    MainWindowLogic(MainControls& controls, StatusSurface& status, Dialogs& dialogs, EventLoop& events,
             ToolLauncher& launcher);

    // The start-up sequence. False when the tool's files are missing: the
    // message has been shown and the program must end with exit code 1.
    [[nodiscard]] bool FormCreate(const std::string& executablePath, GridModel& flashGrid,
                                  GridModel& eepromGrid);

    // The close sequence. False when a settings write failed: its message has
    // been shown, the rest of the close did not run and the window stays open.
    // After EndSession it always goes through.
    [[nodiscard]] bool FormClose();

    // The session ends (a termination signal): a run under way stops as a
    // cancel does, and the close that follows writes every setting it can and
    // goes through whatever failed.
    void EndSession();

    // The serial ports the failure hints name (none: the hints name no ports).
    void SetSerialPortSource(SerialPortSource* ports) { runner_.SetSerialPortSource(ports); }

    // The fuse dialog is created after the main window.
    void SetLockFuseDialog(LockFuseDialog* dialog) { fuses_.SetDialog(dialog); }
    // The same for the dialog of the UPDI and TPI parts.
    void SetModernFuseDialog(ModernFuseDialog* dialog) { fuses_.SetModernDialog(dialog); }

    // --- event handlers ---
    void ComboBox_PgmTypeChange();
    void ComboBox_PortChange();
    void ComboBox_McuTypeChange();
    void Button_McuInfoClick();
    void Shape_IndicatorMouseUp();
    void Button_AutoDetectClick();
    void Button_RdFlashClick();
    void Button_RdEepromClick();
    void Button_WrFlashClick();
    void Button_WrEepromClick();
    void Button_CalibSigClick();
    void Button_EraseClick();
    void Button_FlashFileClick();
    void Button_EepromFileClick();
    void Button_FusesLocksClick();

    // True while an operation runs (a tool run waits, a HEX file is read or
    // written); a second operation started from an event then is ignored.
    [[nodiscard]] bool OperationInProgress() const;

    // A close request while an operation runs: the run is cancelled and the
    // window closes once the operation has ended. Returns true when the close
    // was deferred that way; false means: close now.
    [[nodiscard]] bool DeferCloseIfBusy();
    // Called by the window to close itself once a deferred close is due.
    void SetCloseWindow(std::function<void()> closeWindow) { closeWindow_ = std::move(closeWindow); }

    // The images kept from the chip, in the program folder's "history".
    [[nodiscard]] ChipHistory& History() { return history_; }
    // Loads a kept image into a grid's buffer as a file load does.
    // The kept images of the buffer's own memory, newest first: an EEPROM
    // image is never offered to the Flash grid, nor the other way round.
    [[nodiscard]] std::vector<ChipHistory::Entry> HistoryEntriesFor(const MemoryBuffer& buffer) const;
    // Loads a kept image of the buffer's memory; an entry of another memory
    // loads nothing.
    void LoadFromChipHistory(MemoryBuffer& buffer, const ChipHistory::Entry& entry);
    // The history's folder (made when missing) for the desktop to show;
    // nothing, with a message, when something else has its name.
    [[nodiscard]] std::optional<std::string> ChipHistoryFolderToOpen();

    [[nodiscard]] const std::string& ProgramFolder() const { return programFolder_; }
    [[nodiscard]] const PartList& Parts() const { return partList_; }

private:
    void RestoreCombo(class SettingsFile& settings, Combo combo, const char* indexKey, int defaultIndex,
                      const char* nameKey, const char* defaultName);
    bool WriteCombo(class SettingsFile& settings, Combo combo, const char* indexKey, const char* nameKey);
    int LoadCatalog(const char* start, const char* stop, Combo combo, const char* keyword, PartList* parts);
    // Runs one operation unless another is in progress, then performs a close
    // that was asked for meanwhile.
    void RunOperation(const std::function<void()>& operation);

    MainControls& controls_;
    StatusSurface& status_;
    Dialogs& dialogs_;
    EventLoop& events_;
    std::string executablePath_;
    std::string programFolder_;
    PartList partList_;
    SystemClock clock_;
    ChipHistory history_{clock_};
    ImageFiles files_;
    AvrdudeRunner runner_;
    ChipOperations chip_;
    ConfigProbe probe_;
    FuseWorkflow fuses_;
    bool operating_ = false;
    bool closePending_ = false;
    bool ending_ = false;
    std::function<void()> closeWindow_;
};

}  // namespace velmora
