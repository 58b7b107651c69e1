#pragma once

#include <functional>
#include <utility>

class QDialog;

// How a window runs one of its modal dialogs. By default it is the dialog's
// own modal loop (exec), which returns the user's answer. A test puts its
// answer here instead, so the answer is given when the dialog is set up,
// never by a timer that races the dialog's show, activation and focus.
using ModalRun = std::function<int(QDialog&)>;

// exec(): the modal loop the user answers.
[[nodiscard]] int ExecModal(QDialog& dialog);
