#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "seams/Dialogs.h"
#include "seams/MainControls.h"
#include "catalog/PartDetails.h"
#include "catalog/PartMemoryInfo.h"

namespace velmora {

// The three current choices as the tool gets them, program-wide.
extern std::string ProgrammerId;  // programmer combo's chosen text up to its first blank
extern std::string PortName;      // port combo's chosen text, whole
extern std::string PartId;        // part combo's chosen text up to its first blank
// The record of the part item selected last; null until a part item is first
// selected. A typed part text leaves it unchanged.
extern const PartMemoryInfo* CurrentPart;
// The "?" message being built.
extern std::string MemoryInfoText;
// What today's avrdude.conf says of its parts and programmers beyond the
// lists; empty for a classic file. Filled at start-up with the lists.
extern ConfDetails CatalogDetails;

// The details of the part and the programmer the tool gets (PartId,
// ProgrammerId); null when the file says nothing of them.
[[nodiscard]] const PartDetails* SelectedPartDetails();
[[nodiscard]] const ProgrammerDetails* SelectedProgrammerDetails();

// Called with PartId every time the part choice changes. Nothing until the
// fuse-bit names connect to it at start-up.
extern std::function<void(const std::string&)> PartSelectionHook;

// Back to the state before start-up (for tests and a fresh start).
void ResetSelections();

// The text up to the first blank (the whole text when it has none).
[[nodiscard]] std::string CutAtFirstBlank(const std::string& text);

// The chosen text of a combo box: its selected item's text, or the typed text.
[[nodiscard]] std::string ChosenText(const MainControls& controls, Combo combo);

// "avrdude.exe -c " + ProgrammerId + " -P " + PortName + " -p " + PartId
[[nodiscard]] std::string BaseCommandLine();

// Change handlers of the three combo boxes; each rebuilds Label_CommandLine1.
void ComboBox_PgmTypeChange(MainControls& controls);
void ComboBox_PortChange(MainControls& controls);
void ComboBox_McuTypeChange(MainControls& controls, const PartList& parts);
void UpdateBaseCommandLine(MainControls& controls);

// One memory line of the "?" message; nothing for a word of 0.
void AppendMemoryInfoLine(std::uint32_t word, const std::string& name);
// The "?" button: lists CurrentPart's memories, or shows nothing when no part
// item is selected.
void Button_McuInfoClick(const MainControls& controls, Dialogs& dialogs);

}  // namespace velmora
