#include "app/MainWindowLogic.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/ProgramPath.h"
#include "app/Settings.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/ConfScanner.h"
#include "catalog/Selections.h"
#include "fuses/BitNames.h"

namespace velmora {

namespace {

constexpr const char* kCommon = "Common";
constexpr const char* kSettings = "Settings";
constexpr const char* kDataBuffer = "DataBuffer";
constexpr const char* kTemporaryFiles[] = {"velmora1.tmp", "velmora2.tmp", "velmora3.log"};

}  // namespace

MainWindowLogic::MainWindowLogic(MainControls& controls, StatusSurface& status, Dialogs& dialogs, EventLoop& events,
                   ToolLauncher& launcher)
    : controls_(controls),
      status_(status),
      dialogs_(dialogs),
      events_(events),
      files_(status, dialogs, events),
      runner_(controls, status, dialogs, events, launcher),
      chip_(controls, status, dialogs, runner_, files_, partList_),
      probe_(launcher, events),
      fuses_(controls, dialogs, runner_)
{
    // The bit names follow every part choice, from the first one at start-up on.
    PartSelectionHook = SelectPartBitNames;
    chip_.SetHistory(&history_);
    fuses_.SetHistory(&history_);
    fuses_.SetConfigProbe(&probe_);
    // A record the history cannot make is said in the memo, below the run's log.
    history_.SetStatus(&status_);
}

int MainWindowLogic::LoadCatalog(const char* start, const char* stop, Combo combo, const char* keyword, PartList* parts)
{
    std::vector<std::string> items;
    std::optional<std::string_view> stopHeader;
    if (stop != nullptr)
        stopHeader = stop;
    int count = LoadCatalogSection(kConfFileName, start, stopHeader, items, keyword, parts, &CatalogDetails);
    // Whatever was read before a failure is still listed.
    controls_.SetComboItems(combo, items);
    if (count == kScanFailed)
        dialogs_.ShowOkCancel(kFileErrorCaption, kFileErrorText);
    return count;
}

bool MainWindowLogic::FormCreate(const std::string& executablePath, GridModel& flashGrid, GridModel& eepromGrid)
{
    const std::string folder = FolderOf(executablePath);
    if (!FileIsReadable(folder + kConfFileName) || !FileIsReadable(folder + kToolProgram)) {
        dialogs_.ShowMessage(kToolFilesMissingMessage);
        return false;
    }

    ResetCaption(status_);

    executablePath_ = executablePath;
    programFolder_ = folder;
    std::error_code ignored;
    std::filesystem::current_path(programFolder_, ignored);
    history_.SetFolder(programFolder_ + ChipHistory::kFolderName);
    // Installed, the file dialog opens where the user works, not in the
    // hidden folder the launcher made.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/' && IsPerUserProgramFolder(programFolder_, std::getenv("XDG_DATA_HOME"), home))
        chip_.SetFileDialogHome(std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/"));

    status_.SetIndicatorFill(IndicatorColour::ButtonFace);
    controls_.ShowAdditionalParameters();

    // Both records over their static arrays, then the labels of both grids.
    SetUpBuffers(flashGrid, eepromGrid);

    CatalogDetails.Clear();
    int programmers = LoadCatalog(kProgrammerHeader, kPartHeader, Combo::PgmType, "programmer", nullptr);
    controls_.SetLabelCaption(Label::PgmType, controls_.LabelCaption(Label::PgmType) + " (" +
                                                  std::to_string(programmers) + " types):");

    partList_.clear();
    CurrentPart = nullptr;
    int parts = LoadCatalog(kPartHeader, nullptr, Combo::McuType, "part", &partList_);
    controls_.SetLabelCaption(Label::McuType,
                              controls_.LabelCaption(Label::McuType) + " (" + std::to_string(parts) + " types):");

    SettingsFile settings(SettingsPathFor(executablePath));
    controls_.SetWindowHeight(settings.ReadInteger(kCommon, "FormHeight", 480));
    controls_.SetWindowTop(settings.ReadInteger(kCommon, "FormVertPosition", 0));

    RestoreCombo(settings, Combo::PgmType, "programmer", 57, "programmername", "ponyser");
    ComboBox_PgmTypeChange();
    RestoreCombo(settings, Combo::Port, "port", 0, "portname", "com1");
    ComboBox_PortChange();
    RestoreCombo(settings, Combo::McuType, "part", 1, "partname", "t12");
    ComboBox_McuTypeChange();

    controls_.SetEditText(Edit::AddUserParams, settings.ReadString(kSettings, "AdditionalParameters", ""));
    NormalizeUserParams(controls_);

    controls_.SetEditText(Edit::FlashFileName, settings.ReadString(kDataBuffer, "FlashFileName", "flash.hex"));
    controls_.SetEditText(Edit::EepromFileName, settings.ReadString(kDataBuffer, "EepromFileName", "eeprom.eep"));
    return true;
}

void MainWindowLogic::RestoreCombo(SettingsFile& settings, Combo combo, const char* indexKey, int defaultIndex,
                            const char* nameKey, const char* defaultName)
{
    // A stored position that still fits the list wins, even over a different stored name.
    controls_.SetComboIndex(combo, settings.ReadInteger(kSettings, indexKey, defaultIndex));
    if (controls_.ComboIndex(combo) < 0)
        controls_.SetComboText(combo, settings.ReadString(kSettings, nameKey, defaultName));
}

bool MainWindowLogic::WriteCombo(SettingsFile& settings, Combo combo, const char* indexKey, const char* nameKey)
{
    return settings.WriteInteger(kSettings, indexKey, controls_.ComboIndex(combo)) &&
           settings.WriteString(kSettings, nameKey, controls_.ComboText(combo));
}

bool MainWindowLogic::FormClose()
{
    SettingsFile settings(SettingsPathFor(executablePath_));
    const std::function<bool()> writes[] = {
        [&] { return settings.WriteInteger(kCommon, "FormHeight", controls_.WindowHeight()); },
        [&] { return settings.WriteInteger(kCommon, "FormVertPosition", controls_.WindowTop()); },
        [&] { return WriteCombo(settings, Combo::PgmType, "programmer", "programmername"); },
        [&] { return WriteCombo(settings, Combo::Port, "port", "portname"); },
        [&] { return WriteCombo(settings, Combo::McuType, "part", "partname"); },
        [&] {
            NormalizeUserParams(controls_);
            return settings.WriteString(kSettings, "AdditionalParameters", controls_.EditText(Edit::AddUserParams));
        },
        [&] { return settings.WriteString(kDataBuffer, "FlashFileName", controls_.EditText(Edit::FlashFileName)); },
        [&] { return settings.WriteString(kDataBuffer, "EepromFileName", controls_.EditText(Edit::EepromFileName)); },
    };
    // The first failure keeps the window open, nothing lost; at the end of
    // the session every key is written where it can be and the close goes on.
    bool saved = true;
    for (const std::function<bool()>& write : writes) {
        if (!write()) {
            saved = false;
            if (!ending_)
                break;
        }
    }
    if (!saved) {
        dialogs_.ShowMessage("Unable to write to " + settings.Path());
        if (!ending_)
            return false;
    }

    // Nothing may point into the records once they are gone.
    CurrentPart = nullptr;
    partList_.clear();
    CatalogDetails.Clear();

    for (const char* name : kTemporaryFiles)
        std::remove((programFolder_ + name).c_str());
    return true;
}

void MainWindowLogic::ComboBox_PgmTypeChange() { velmora::ComboBox_PgmTypeChange(controls_); }
void MainWindowLogic::ComboBox_PortChange() { velmora::ComboBox_PortChange(controls_); }
void MainWindowLogic::ComboBox_McuTypeChange() { velmora::ComboBox_McuTypeChange(controls_, partList_); }
void MainWindowLogic::Button_McuInfoClick() { velmora::Button_McuInfoClick(controls_, dialogs_); }
void MainWindowLogic::Shape_IndicatorMouseUp() { runner_.Shape_IndicatorMouseUp(); }

bool MainWindowLogic::OperationInProgress() const { return operating_ || runner_.Busy() || files_.Busy(); }

void MainWindowLogic::RunOperation(const std::function<void()>& operation)
{
    if (OperationInProgress())
        return;
    operating_ = true;
    operation();
    operating_ = false;
    if (closePending_) {
        closePending_ = false;
        if (closeWindow_)
            closeWindow_();
    }
}

namespace {

[[nodiscard]] const char* MemoryNameOf(const MemoryBuffer& buffer)
{
    return &buffer == &EepromBuffer ? "eeprom" : "flash";
}

}  // namespace

std::vector<ChipHistory::Entry> MainWindowLogic::HistoryEntriesFor(const MemoryBuffer& buffer) const
{
    std::vector<ChipHistory::Entry> entries = history_.Entries(true);
    std::erase_if(entries, [&](const ChipHistory::Entry& entry) { return entry.memory != MemoryNameOf(buffer); });
    return entries;
}

void MainWindowLogic::LoadFromChipHistory(MemoryBuffer& buffer, const ChipHistory::Entry& entry)
{
    if (entry.memory != MemoryNameOf(buffer))
        return;
    RunOperation([&] {
        buffer.loadedLength = history_.LoadImage(entry, buffer, dialogs_, events_);
        status_.SetIndicatorFill(buffer.loadedLength < 0 ? IndicatorColour::Red : IndicatorColour::Lime);
    });
}

std::optional<std::string> MainWindowLogic::ChipHistoryFolderToOpen()
{
    const std::string folder = history_.Folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Only a folder goes to the desktop's opener: anything else in its place
    // (a file, a script, a link to one) it would open or run.
    if (!std::filesystem::is_directory(folder, error)) {
        dialogs_.ShowMessage("'" + folder + "' is not a folder: the chip history can be neither kept nor shown there.");
        return std::nullopt;
    }
    return std::filesystem::absolute(folder, error).string();
}

void MainWindowLogic::EndSession()
{
    ending_ = true;
    runner_.RequestCancel();
}

bool MainWindowLogic::DeferCloseIfBusy()
{
    if (!OperationInProgress())
        return false;
    closePending_ = true;
    runner_.RequestCancel();
    return true;
}

void MainWindowLogic::Button_AutoDetectClick() { RunOperation([this] { chip_.Button_AutoDetectClick(); }); }
void MainWindowLogic::Button_RdFlashClick() { RunOperation([this] { chip_.Button_RdFlashClick(); }); }
void MainWindowLogic::Button_RdEepromClick() { RunOperation([this] { chip_.Button_RdEepromClick(); }); }
void MainWindowLogic::Button_WrFlashClick() { RunOperation([this] { chip_.Button_WrFlashClick(); }); }
void MainWindowLogic::Button_WrEepromClick() { RunOperation([this] { chip_.Button_WrEepromClick(); }); }
void MainWindowLogic::Button_CalibSigClick() { RunOperation([this] { chip_.Button_CalibSigClick(); }); }
void MainWindowLogic::Button_EraseClick() { RunOperation([this] { chip_.Button_EraseClick(); }); }
void MainWindowLogic::Button_FlashFileClick()
{
    RunOperation([this] { chip_.Button_FlashFileClick(programFolder_); });
}
void MainWindowLogic::Button_EepromFileClick()
{
    RunOperation([this] { chip_.Button_EepromFileClick(programFolder_); });
}
void MainWindowLogic::Button_FusesLocksClick() { RunOperation([this] { fuses_.Button_FusesLocksClick(); }); }

}  // namespace velmora
