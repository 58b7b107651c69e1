#include "ui/ReturnPressesFocusedButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QPushButton* button) : QObject(button), button_(button) { button->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != button_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = key->modifiers() == Qt::NoModifier ||
                           (key->modifiers() == Qt::KeypadModifier && key->key() == Qt::Key_Enter);
        if (!plain || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        if (button_->isEnabled())
            button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

}  // namespace

void PressFocusedButtonOnReturn(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* button : buttons)
        new ReturnPresses(button);
}
