#pragma once

#include <string>
#include <vector>

namespace velmora {

// The main window's input controls as the logic sees them: plain texts and
// indexes, so the logic runs and is tested without a window.
enum class Combo { PgmType, Port, McuType };
enum class Edit { AddUserParams, FlashFileName, EepromFileName };
enum class Radio { ReadFlash, ReadEeprom, WriteFlash, WriteEeprom };
enum class Label { PgmType, McuType, CommandLine1, CommandLine2 };

class MainControls {
public:
    virtual ~MainControls() = default;

    // Editable drop-down lists: items, the selected index (-1 when none) and
    // the text in the edit field (the typed text when no item is selected).
    virtual void SetComboItems(Combo combo, const std::vector<std::string>& items) = 0;  // also clears the text
    [[nodiscard]] virtual int ComboCount(Combo combo) const = 0;
    [[nodiscard]] virtual std::string ComboItem(Combo combo, int index) const = 0;
    [[nodiscard]] virtual int ComboIndex(Combo combo) const = 0;
    // An index outside the list leaves no item selected.
    virtual void SetComboIndex(Combo combo, int index) = 0;
    [[nodiscard]] virtual std::string ComboText(Combo combo) const = 0;
    // Puts a typed text into the combo box; no item is selected afterwards.
    virtual void SetComboText(Combo combo, const std::string& text) = 0;

    [[nodiscard]] virtual std::string EditText(Edit edit) const = 0;
    virtual void SetEditText(Edit edit, const std::string& text) = 0;

    // Radio groups: the chosen item, -1 when none.
    [[nodiscard]] virtual int RadioIndex(Radio radio) const = 0;

    [[nodiscard]] virtual std::string LabelCaption(Label label) const = 0;
    virtual void SetLabelCaption(Label label, const std::string& caption) = 0;

    // Label_AddUserParams and Edit_AddUserParams are hidden in the design and
    // shown at start-up, the edit box with its hint.
    virtual void ShowAdditionalParameters() = 0;

    // The main window's outer height and top edge in screen pixels.
    [[nodiscard]] virtual int WindowHeight() const = 0;
    virtual void SetWindowHeight(int height) = 0;
    [[nodiscard]] virtual int WindowTop() const = 0;
    virtual void SetWindowTop(int top) = 0;
};

}  // namespace velmora
