#include "ui/ComboCompleters.h"

#include <algorithm>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QSignalBlocker>

#include "ui/QtDialogs.h"

namespace {

// The popup opens as wide as its longest row, so an item's description is
// not cut off at the width of the narrow box (never wider than half the
// screen). Measured when typing starts, before the popup is placed.
void FitPopupWidth(QCompleter* completer, QComboBox* combo)
{
    QAbstractItemModel* model = completer->model();
    QAbstractItemView* popup = completer->popup();
    const QFontMetrics metrics(popup->font());
    int widest = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(model->index(row, 0).data().toString()));
    int width = widest + 2 * popup->frameWidth() + popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    if (const QScreen* screen = combo->screen())
        width = std::min(width, screen->availableGeometry().width() / 2);
    popup->setMinimumWidth(std::max(width, combo->width()));
}

// A press outside the open popup closes it and does what it pressed, as in
// an address bar: the completer's own handling closes the popup and eats the
// press, so a click on "from Chip" or a tool-bar button would be lost and the
// user would not know. The press goes to the widget under it as if no popup
// had been open; its release follows it there.
class PressThroughPopup : public QObject {
public:
    explicit PressThroughPopup(QAbstractItemView* popup) : QObject(popup), popup_(popup)
    {
        // Qt replays such a press itself on some platforms only, and would then
        // deliver it twice.
        popup->setAttribute(Qt::WA_NoMouseReplay);
        // Filters run newest first: this one before the completer's.
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != popup_ || (event->type() != QEvent::MouseButtonPress &&
                                  event->type() != QEvent::MouseButtonDblClick))
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint global = press->globalPosition().toPoint();
        if (popup_->rect().contains(popup_->mapFromGlobal(global)))
            return false;
        popup_->hide();
        QWidget* target = QApplication::widgetAt(global);
        QWindow* window = target != nullptr ? target->window()->windowHandle() : nullptr;
        if (window == nullptr || QApplication::activeModalWidget() != nullptr)
            return true;
        // The press comes from this program, not the window system, so Qt
        // gives no focus for it: the widget that takes focus by a click gets it.
        for (QWidget* widget = target; widget != nullptr; widget = widget->parentWidget()) {
            if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
                widget->setFocus(Qt::MouseFocusReason);
                break;
            }
            if (widget->isWindow())
                break;
        }
        const QPointF local = window->mapFromGlobal(press->globalPosition());
        QMouseEvent replay(QEvent::MouseButtonPress, local, local, press->globalPosition(), press->button(),
                           press->buttons(), press->modifiers(), press->pointingDevice());
        QCoreApplication::sendEvent(window, &replay);
        return true;
    }

private:
    QAbstractItemView* popup_;
};

// Popup, never inline: the text stays as typed until the user chooses.
void SetUpCompleter(QCompleter* completer, QComboBox* combo)
{
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(combo->maxVisibleItems());
    completer->setWidget(combo->lineEdit());
    combo->lineEdit()->setCompleter(completer);
    new PressThroughPopup(completer->popup());
}

// Typing starts: the rows may be new (ports come and go, the lists are
// filled at start-up), so the popup is measured again.
void OnTypingStarts(QCompleter* completer, QComboBox* combo, std::function<void()> refresh)
{
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, completer, [completer, combo, refresh] {
        if (completer->popup()->isVisible())
            return;
        if (refresh)
            refresh();
        FitPopupWidth(completer, combo);
    });
}

// The row of the completer's model behind a row of its popup.
int SourceRow(QCompleter* completer, const QModelIndex& index)
{
    if (!index.isValid())
        return -1;
    auto* proxy = qobject_cast<QAbstractProxyModel*>(completer->completionModel());
    if (proxy == nullptr)
        return index.row();
    return proxy->mapToSource(index.model() == proxy ? index : proxy->index(index.row(), 0)).row();
}

}  // namespace

ItemCompleter::ItemCompleter(QComboBox* combo, std::function<void()> picked)
    : QCompleter(combo->model(), combo), combo_(combo), picked_(std::move(picked))
{
    SetUpCompleter(this, combo);
    OnTypingStarts(this, combo, {});
    connect(this, qOverload<const QModelIndex&>(&QCompleter::activated), this, &ItemCompleter::Choose);
}

void ItemCompleter::Choose(const QModelIndex& index)
{
    const int row = SourceRow(this, index);
    if (row < 0 || row >= combo_->count())
        return;
    {
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(row);
    }
    // Right after this signal the box's line edit puts the completion's text
    // in once more, with the cursor at its end (it connects to the text form
    // of the signal when it takes the focus, after this connection). The pick
    // is reported once that is done, so that it ends as a pick from the list
    // does: the box shows its text from the start, where the id stands.
    connect(
        this, qOverload<const QString&>(&QCompleter::activated), this,
        [this] {
            if (picked_)
                picked_();
        },
        Qt::SingleShotConnection);
}

void SerialPortModel::SetPorts(std::vector<velmora::SerialPortInfo> ports)
{
    auto same = [](const velmora::SerialPortInfo& a, const velmora::SerialPortInfo& b) {
        return a.path == b.path && a.description == b.description;
    };
    if (std::equal(ports.begin(), ports.end(), ports_.begin(), ports_.end(), same))
        return;
    beginResetModel();
    ports_ = std::move(ports);
    endResetModel();
}

int SerialPortModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ports_.size());
}

QVariant SerialPortModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const velmora::SerialPortInfo& port = ports_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (port.description.empty())
            return QtText(port.path);
        return QtText(port.path + " (" + port.description + ")");
    case kPathRole: return QtText(port.path);
    default: return {};
    }
}

PortCompleter::PortCompleter(QComboBox* combo, velmora::SerialPortSource& ports, std::function<void()> changed)
    : QCompleter(combo), combo_(combo), source_(ports), changed_(std::move(changed))
{
    setModel(&model_);
    SetUpCompleter(this, combo);
    // The line edit emits textEdited before it updates its completer, so the
    // list is fresh for the very keystroke that starts the typing.
    OnTypingStarts(this, combo, [this] { model_.SetPorts(source_.ListPorts()); });
    connect(this, qOverload<const QModelIndex&>(&QCompleter::activated), this, &PortCompleter::Choose);
}

QString PortCompleter::pathFromIndex(const QModelIndex& index) const
{
    return index.data(SerialPortModel::kPathRole).toString();
}

void PortCompleter::Choose(const QModelIndex& index)
{
    const int row = SourceRow(this, index);
    if (row < 0 || row >= model_.rowCount())
        return;
    {
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(-1);
        combo_->setEditText(QtText(model_.Ports()[static_cast<std::size_t>(row)].path));
    }
    if (changed_)
        changed_();
}
