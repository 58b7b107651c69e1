#pragma once

#include <initializer_list>

class QPushButton;

// Return (or Enter) on one of these buttons, while it has the focus, presses
// it, as on any other dialog. The dialog has no default button, so Return
// anywhere else (in a list of bits, say) presses nothing: no button is
// pressed that the user did not choose. Escape stays the dialog's Cancel.
void PressFocusedButtonOnReturn(std::initializer_list<QPushButton*> buttons);
