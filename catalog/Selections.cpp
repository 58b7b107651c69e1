#include "catalog/Selections.h"

#include <string_view>

namespace velmora {

std::string ProgrammerId;
std::string PortName;
std::string PartId;
const PartMemoryInfo* CurrentPart = nullptr;
std::string MemoryInfoText;
ConfDetails CatalogDetails;
std::function<void(const std::string&)> PartSelectionHook;

void ResetSelections()
{
    // The hook is wiring made by the main window, not a choice: it stays.
    ProgrammerId.clear();
    PortName.clear();
    PartId.clear();
    CurrentPart = nullptr;
    MemoryInfoText.clear();
}

const PartDetails* SelectedPartDetails() { return CatalogDetails.FindPart(PartId); }

const ProgrammerDetails* SelectedProgrammerDetails() { return CatalogDetails.FindProgrammer(ProgrammerId); }

std::string CutAtFirstBlank(const std::string& text)
{
    return text.substr(0, text.find(' '));
}

std::string ChosenText(const MainControls& controls, Combo combo)
{
    const int index = controls.ComboIndex(combo);
    return index >= 0 ? controls.ComboItem(combo, index) : controls.ComboText(combo);
}

std::string BaseCommandLine()
{
    return "avrdude.exe -c " + ProgrammerId + " -P " + PortName + " -p " + PartId;
}

void UpdateBaseCommandLine(MainControls& controls)
{
    controls.SetLabelCaption(Label::CommandLine1, BaseCommandLine());
}

void ComboBox_PgmTypeChange(MainControls& controls)
{
    // Item texts read "id (desc)"; the tool wants the id alone.
    ProgrammerId = CutAtFirstBlank(ChosenText(controls, Combo::PgmType));
    UpdateBaseCommandLine(controls);
}

void ComboBox_PortChange(MainControls& controls)
{
    // A port name may hold blanks, so it goes to the tool whole.
    PortName = ChosenText(controls, Combo::Port);
    UpdateBaseCommandLine(controls);
}

void ComboBox_McuTypeChange(MainControls& controls, const PartList& parts)
{
    const int index = controls.ComboIndex(Combo::McuType);
    if (index >= 0) {
        PartId = controls.ComboItem(Combo::McuType, index);
        // The two lists are filled side by side; an item without its record
        // (a failed scan) must not leave a reference to another part.
        const auto position = static_cast<std::size_t>(index);
        CurrentPart = position < parts.size() ? parts[position].get() : nullptr;
    } else {
        // A typed text names no record; "?" keeps describing the last item.
        PartId = controls.ComboText(Combo::McuType);
    }
    PartId = CutAtFirstBlank(PartId);
    if (PartSelectionHook)
        PartSelectionHook(PartId);
    UpdateBaseCommandLine(controls);
}

void AppendMemoryInfoLine(std::uint32_t word, const std::string& name)
{
    if (word == 0)
        return;
    MemoryInfoText += "\n    " + name + " - " + std::to_string(word & kSizeMask);

    bool lockOrFuse = false;
    for (int slot = kLock; slot < kMemoryCount; ++slot)
        lockOrFuse = lockOrFuse || kMemoryNames[static_cast<std::size_t>(slot)] == name;
    if (!lockOrFuse)
        return;
    // Anything but the two flags up there is an unreadable size, not access.
    switch (word >> 24) {
    case 1:
        MemoryInfoText += " (read)";
        break;
    case 2:
        MemoryInfoText += " (write)";
        break;
    case 3:
        MemoryInfoText += " (read/write)";
        break;
    default:
        break;
    }
}

void Button_McuInfoClick(const MainControls& controls, Dialogs& dialogs)
{
    MemoryInfoText = "Size of:";
    if (controls.ComboIndex(Combo::McuType) < 0 || CurrentPart == nullptr)
        return;
    for (int slot = 0; slot < kMemoryCount; ++slot) {
        AppendMemoryInfoLine((*CurrentPart)[slot], std::string(kMemoryNames[static_cast<std::size_t>(slot)]));
    }
    dialogs.ShowMessage(MemoryInfoText);
}

}  // namespace velmora
