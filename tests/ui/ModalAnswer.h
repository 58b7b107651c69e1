#pragma once

#include <functional>

#include "ui/ModalRun.h"

class QDialog;

namespace velmora::testing {

// Runs the dialog's real modal loop with `answer` as the loop's first event:
// posted before the loop starts, it runs once the dialog is shown and never
// earlier, whatever else the test's event processing did before. An answer
// that leaves the dialog open fails the test and closes the dialog, so a
// fault never hangs the suite.
[[nodiscard]] ModalRun AnswerInsideLoop(std::function<void()> answer);
// The same for an answer that needs the dialog it answers.
[[nodiscard]] ModalRun AnswerInsideLoop(std::function<void(QDialog&)> answer);

}  // namespace velmora::testing
