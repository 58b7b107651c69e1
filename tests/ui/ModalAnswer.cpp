#include "tests/ui/ModalAnswer.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMetaObject>

namespace velmora::testing {

ModalRun AnswerInsideLoop(std::function<void()> answer)
{
    return AnswerInsideLoop([answer = std::move(answer)](QDialog&) { answer(); });
}

ModalRun AnswerInsideLoop(std::function<void(QDialog&)> answer)
{
    return [answer = std::move(answer)](QDialog& dialog) {
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog, answer] {
                EXPECT_TRUE(dialog.isVisible()) << "answered before the dialog was shown";
                answer(dialog);
                if (dialog.isVisible()) {
                    ADD_FAILURE() << "the answer left the dialog open";
                    dialog.done(QDialog::Rejected);
                }
            },
            Qt::QueuedConnection);
        return dialog.exec();
    };
}

}  // namespace velmora::testing
