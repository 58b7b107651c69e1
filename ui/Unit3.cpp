#include "ui/Unit3.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "catalog/Selections.h"
#include "ui/Fonts.h"
#include "ui/ReturnPressesFocusedButton.h"

namespace {

constexpr int kBitItems = 8;
constexpr int kItemGap = 2;

Qt::CheckState ToQt(velmora::CheckState state)
{
    switch (state) {
    case velmora::CheckState::Checked:
        return Qt::Checked;
    case velmora::CheckState::Unchecked:
        return Qt::Unchecked;
    case velmora::CheckState::Grayed:
        break;
    }
    return Qt::PartiallyChecked;
}

velmora::CheckState FromQt(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked:
        return velmora::CheckState::Checked;
    case Qt::Unchecked:
        return velmora::CheckState::Unchecked;
    case Qt::PartiallyChecked:
        break;
    }
    return velmora::CheckState::Grayed;
}

// 0x00BBGGRR, as the colours were designed.
QColor FromDesignedColour(std::uint32_t colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// The eight states of a list, "bit 7" first; a missing item counts as grayed.
velmora::ByteBits StatesOf(const QListWidget* list)
{
    velmora::ByteBits states{};
    states.fill(velmora::CheckState::Grayed);
    for (int k = 0; list && k < kBitItems && k < list->count(); ++k)
        states[static_cast<std::size_t>(k)] = FromQt(list->item(k)->checkState());
    return states;
}

// Qt's own toggling would offer grayed again to user-tristate items and gives
// no event of its own for a user's change; this one hands both the click on
// a box and the space key to the dialog, which applies the designed order.
class CheckItemDelegate : public QStyledItemDelegate {
public:
    CheckItemDelegate(std::function<void(int)> toggle, QObject* parent)
        : QStyledItemDelegate(parent), toggle_(std::move(toggle))
    {
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const Qt::ItemFlags flags = model->flags(index);
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !CheckRect(option, index).contains(mouse->position().toPoint()))
                return false;
            if (event->type() == QEvent::MouseButtonRelease)
                toggle_(index.row());
            return true;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
            // Only the selected item: when the dialog opens no item is, yet
            // the list that takes the focus makes its first item current, and
            // a stray space must not change bit 7 of that byte. Unhandled, the
            // key selects the current item, so the next one toggles it.
            const auto* view = qobject_cast<const QAbstractItemView*>(parent());
            if (!view || !view->selectionModel() || !view->selectionModel()->isSelected(index))
                return false;
            toggle_(index.row());
            return true;
        }
        default:
            return false;
        }
    }

    // Two pixels between the boxes: the style's own height puts the 13-pixel
    // boxes edge to edge.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += kItemGap;
        return size;
    }

    [[nodiscard]] QRect CheckRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    }

private:
    std::function<void(int)> toggle_;
};

}  // namespace

TFormLockFuse::TFormLockFuse(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormLockFuse"));
    // A tool window with a close box only; its size is fixed below.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromLatin1(velmora::kLockFuseCaption));
    setFont(VelmoraUiFont());

    Label_Attention = new QLabel(this);
    Label_Attention->setObjectName(QStringLiteral("Label_Attention"));
    Label_Attention->setTextFormat(Qt::PlainText);
    Label_Attention->setText(QString::fromLatin1(velmora::kAttentionText));
    Label_Attention->setWordWrap(true);
    Label_Attention->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_Attention->setAutoFillBackground(true);
    QPalette attention = Label_Attention->palette();
    attention.setColor(QPalette::Window, Qt::white);
    attention.setColor(QPalette::WindowText, Qt::red);
    Label_Attention->setPalette(attention);
    // Docked at the top, 26 high as designed; a wider fallback font may wrap
    // the note onto a third line, and then the label grows rather than cut it.
    const int attentionHeight = std::max(kAttentionHeight, Label_Attention->heightForWidth(kClientWidth));
    Label_Attention->setGeometry(0, 0, kClientWidth, attentionHeight);
    groupTop_ = attentionHeight;

    BuildGroup(velmora::kLockByte, GroupBox_Lock, CheckListBox_Lock, "GroupBox_Lock", "CheckListBox_Lock",
               &TFormLockFuse::CheckListBox_LockClickCheck, &TFormLockFuse::CheckListBox_LockMouseMove);
    BuildGroup(velmora::kLockbitsByte, GroupBox_Lockbits, CheckListBox_Lockbits, "GroupBox_Lockbits",
               "CheckListBox_Lockbits", &TFormLockFuse::CheckListBox_LockbitsClickCheck,
               &TFormLockFuse::CheckListBox_LockbitsMouseMove);
    BuildGroup(velmora::kFuseByte, GroupBox_Fuse, CheckListBox_Fuse, "GroupBox_Fuse", "CheckListBox_Fuse",
               &TFormLockFuse::CheckListBox_FuseClickCheck, &TFormLockFuse::CheckListBox_FuseMouseMove);
    BuildGroup(velmora::kEfuseByte, GroupBox_EFuse, CheckListBox_EFuse, "GroupBox_EFuse", "CheckListBox_EFuse",
               &TFormLockFuse::CheckListBox_EFuseClickCheck, &TFormLockFuse::CheckListBox_EFuseMouseMove);
    BuildGroup(velmora::kHfuseByte, GroupBox_HFuse, CheckListBox_HFuse, "GroupBox_HFuse", "CheckListBox_HFuse",
               &TFormLockFuse::CheckListBox_HFuseClickCheck, &TFormLockFuse::CheckListBox_HFuseMouseMove);
    BuildGroup(velmora::kLfuseByte, GroupBox_LFuse, CheckListBox_LFuse, "GroupBox_LFuse", "CheckListBox_LFuse",
               &TFormLockFuse::CheckListBox_LFuseClickCheck, &TFormLockFuse::CheckListBox_LFuseMouseMove);

    Panel_Buttons = new QFrame(this);
    Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
    Panel_Buttons->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel_Buttons->setLineWidth(1);

    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), Panel_Buttons);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Cancel->setGeometry(8, 8, 49, 25);
    Button_Write = new QPushButton(QStringLiteral("WRITE to chip !"), Panel_Buttons);
    Button_Write->setObjectName(QStringLiteral("Button_Write"));
    Button_Write->setGeometry(290, 8, 97, 25);
    Button_Write->setEnabled(false);
    // No default button, so Return never presses WRITE by itself (in a list
    // of bits, say); Return on the focused button presses that button, as the
    // space key does. Escape is Cancel.
    for (QPushButton* button : {Button_Cancel, Button_Write}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    PressFocusedButtonOnReturn({Button_Cancel, Button_Write});
    connect(Button_Cancel, &QPushButton::clicked, this, &TFormLockFuse::Button_CancelClick);
    connect(Button_Write, &QPushButton::clicked, this, &TFormLockFuse::Button_WriteClick);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    Label_Notice = new QLabel(this);
    Label_Notice->setObjectName(QStringLiteral("Label_Notice"));
    Label_Notice->setTextFormat(Qt::PlainText);
    Label_Notice->setWordWrap(true);
    Label_Notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_Notice->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label_Notice->setMargin(3);
    Label_Notice->setAutoFillBackground(true);
    QPalette notice = Label_Notice->palette();
    notice.setColor(QPalette::Window, QColor(255, 255, 225));
    notice.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label_Notice->setPalette(notice);
    Label_Notice->hide();

    // Item heights are known only once the style has seen the widgets.
    ensurePolished();
    FillBitItems(CheckListBox_Lock, velmora::kGroupColours[velmora::kLockByte]);
    FillBitItems(CheckListBox_Lockbits, velmora::kGroupColours[velmora::kLockbitsByte]);
    FillBitItems(CheckListBox_Fuse, velmora::kGroupColours[velmora::kFuseByte]);
    FillBitItems(CheckListBox_EFuse, velmora::kGroupColours[velmora::kEfuseByte]);
    FillBitItems(CheckListBox_HFuse, velmora::kGroupColours[velmora::kHfuseByte]);
    FillBitItems(CheckListBox_LFuse, velmora::kGroupColours[velmora::kLfuseByte]);
    PlaceBelowGroups();
    KeepOnScreen();
}

void TFormLockFuse::BuildGroup(velmora::ByteMemory memory, QGroupBox*& box, QListWidget*& list, const char* boxName,
                               const char* listName, void (TFormLockFuse::*clickCheck)(),
                               void (TFormLockFuse::*mouseMove)(const QPoint&))
{
    box = new QGroupBox(QString::fromLatin1(velmora::kGroupCaptions[static_cast<std::size_t>(memory)]), this);
    box->setObjectName(QString::fromLatin1(boxName));
    box->setGeometry(memory * velmora::kGroupWidth, groupTop_, velmora::kGroupWidth, kGroupHeight);
    box->setAutoFillBackground(true);

    list = new QListWidget(box);
    list->setObjectName(QString::fromLatin1(listName));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->viewport()->setMouseTracking(true);
    list->viewport()->installEventFilter(this);
    list->setItemDelegate(new CheckItemDelegate([this, memory](int item) { ToggleItem(memory, item); }, list));

    // The byte's value, on a line of its own right below the group's name:
    // the name and a value in hex would not fit the group's width side by
    // side.
    auto* value = new QLabel(box);
    value->setObjectName(QString::fromLatin1(listName).replace(QStringLiteral("CheckListBox_"),
                                                               QStringLiteral("Label_Value_")));
    value->setTextFormat(Qt::RichText);
    value->setContentsMargins(3, 0, 0, 1);
    // A pixel smaller than the dialog's font, so "0xE2 (62)" fits the group.
    QFont smaller = value->font();
    smaller.setPixelSize(std::max(8, smaller.pixelSize() - 1));
    value->setFont(smaller);
    // One line, whatever it holds (an empty rich text measures shorter).
    value->setFixedHeight(QFontMetrics(smaller).height() + 1);

    // The list fills the rest of the group's client area, as it was aligned there.
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(value);
    layout->addWidget(list);

    groups_[static_cast<std::size_t>(memory)] = Group{box, list, value, -1, {}, clickCheck, mouseMove};
}

void TFormLockFuse::FillBitItems(QListWidget* list, std::uint32_t colour)
{
    list->clear();
    for (int k = 0; k < kBitItems; ++k) {
        auto* item = new QListWidgetItem(QString::fromLatin1(velmora::BitItemText(k)), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* box = qobject_cast<QGroupBox*>(list->parentWidget());
    if (!box)
        return;
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, FromDesignedColour(colour));
    box->setPalette(palette);

    // The list gets exactly the height its items need, and the group follows:
    // shorter than designed when the items are smaller, taller (rather than
    // scrolling) when the font found here makes them larger.
    const QMargins margins = box->contentsMargins();
    int above = 0;  // the value line
    if (const auto* value = box->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        above = value->sizeHint().height() + box->layout()->spacing();
    const int listHeight = box->height() - margins.top() - margins.bottom() - above;
    const int itemsHeight = list->count() * list->sizeHintForRow(0) + 2 * list->frameWidth();
    const int excess = listHeight - itemsHeight;
    box->resize(box->width(), box->height() - excess);
    box->layout()->activate();
}

void TFormLockFuse::PlaceBelowGroups()
{
    // The dialog shrinks (or grows) with the groups, so the buttons keep
    // their designed distance below them.
    int panelTop = groupTop_ + GroupBox_Lock->height() + kPanelGap;
    if (noticeShown_) {
        const int width = kClientWidth - 8;
        const int height = Label_Notice->heightForWidth(width);
        Label_Notice->setGeometry(4, panelTop, width, height);
        panelTop += height + kPanelGap;
    }
    Label_Notice->setVisible(noticeShown_);
    Panel_Buttons->setGeometry(0, panelTop, kClientWidth, kPanelHeight);
    StatusBar1->setGeometry(0, panelTop + kPanelHeight, kClientWidth, kStatusBarHeight);
    setFixedSize(kClientWidth, panelTop + kPanelHeight + kStatusBarHeight);
}

void TFormLockFuse::KeepOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize outer = frameGeometry().size().expandedTo(size());
    const int left = std::clamp(kDesignedLeft, available.left(), std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(kDesignedTop, available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    move(left, top);
}

void TFormLockFuse::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shownOnce_) {
        // Now the frame is known; after this the user's position is kept.
        shownOnce_ = true;
        KeepOnScreen();
    }
}

QGroupBox* TFormLockFuse::GroupBox(velmora::ByteMemory memory) const
{
    if (memory < 0 || memory >= velmora::kByteMemoryCount)
        return nullptr;
    return groups_[static_cast<std::size_t>(memory)].box;
}

QListWidget* TFormLockFuse::CheckListBox(velmora::ByteMemory memory) const
{
    if (memory < 0 || memory >= velmora::kByteMemoryCount)
        return nullptr;
    return groups_[static_cast<std::size_t>(memory)].list;
}

velmora::ByteBits TFormLockFuse::BitStates(velmora::ByteMemory memory) const
{
    return StatesOf(CheckListBox(memory));
}

QLabel* TFormLockFuse::ValueLabel(velmora::ByteMemory memory) const
{
    if (memory < 0 || memory >= velmora::kByteMemoryCount)
        return nullptr;
    return groups_[static_cast<std::size_t>(memory)].value;
}

QString TFormLockFuse::ValueText(velmora::ByteMemory memory) const
{
    if (memory < 0 || memory >= velmora::kByteMemoryCount)
        return {};
    return groups_[static_cast<std::size_t>(memory)].valueText;
}

void TFormLockFuse::ShowValue(velmora::ByteMemory memory, std::uint8_t edited)
{
    if (memory < 0 || memory >= velmora::kByteMemoryCount)
        return;
    Group& group = groups_[static_cast<std::size_t>(memory)];
    const velmora::ByteValueText value = velmora::ValueText(group.read, edited);
    const QString now = QString::fromStdString(value.now);
    const QString read = QString::fromStdString(value.read);
    // Hex digits only, so the rich text holds nothing to escape. A changed
    // byte shows its new value in bold and the chip's beside it.
    if (read.isEmpty()) {
        group.valueText = now;
        group.value->setText(now);
        group.value->setToolTip({});
    } else {
        group.valueText = now + QStringLiteral(" (") + read + QLatin1Char(')');
        group.value->setText(QStringLiteral("<b>%1</b> (%2)").arg(now, read));
        group.value->setToolTip(QStringLiteral("%1 now, 0x%2 read from the chip").arg(now, read));
    }
}

// --- the workflow's calls ---

void TFormLockFuse::ResetColumns()
{
    placement_.Reset();
    Button_Write->setEnabled(false);
    if (noticeShown_) {
        noticeShown_ = false;
        PlaceBelowGroups();
    }
}

void TFormLockFuse::HideGroup(velmora::ByteMemory memory)
{
    if (QGroupBox* box = GroupBox(memory))
        box->hide();
}

void TFormLockFuse::ShowByteBits(velmora::ByteMemory memory, int value)
{
    QListWidget* list = CheckListBox(memory);
    if (!list)
        return;
    const velmora::ByteBits states = velmora::BitStatesForValue(value);
    // A byte that could not be read is shown, but its boxes take no click:
    // the workflow writes only what it read.
    const Qt::ItemFlags flags = value < 0 ? Qt::ItemFlags(Qt::NoItemFlags)
                                          : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    const QColor unused = palette().color(QPalette::Disabled, QPalette::Text);
    for (int k = 0; k < kBitItems && k < list->count(); ++k) {
        QListWidgetItem* item = list->item(k);
        item->setFlags(flags);
        item->setCheckState(ToQt(states[static_cast<std::size_t>(k)]));
        // The status bar cuts a long hint at its edge; the tooltip shows it whole.
        item->setToolTip(QString::fromLatin1(velmora::BitHintText(memory, k)));
        // A bit the part's byte does not have is drawn as unused; it still
        // takes a click, as every box does.
        if (velmora::BitLooksUnused(velmora::PartId, memory, k))
            item->setForeground(unused);
        else
            item->setData(Qt::ForegroundRole, QVariant());
    }
    list->setCurrentRow(-1);
    list->clearSelection();
    groups_[static_cast<std::size_t>(memory)].read = value < 0 ? -1 : value;
    // The edits start from the value read (the workflow sets them so before
    // it shows the dialog).
    ShowValue(memory, static_cast<std::uint8_t>(value < 0 ? 0 : value));
    QGroupBox* box = GroupBox(memory);
    box->move(placement_.Place(), groupTop_);
    box->show();
}

void TFormLockFuse::ShowReadOnlyNotice(const std::string& text)
{
    Label_Notice->setText(QString::fromStdString(text));
    // The boxes show what was read, but none of them takes a click.
    for (const Group& group : groups_) {
        for (int k = 0; group.list && k < group.list->count(); ++k)
            group.list->item(k)->setFlags(Qt::NoItemFlags);
    }
    Button_Write->setEnabled(false);
    noticeShown_ = true;
    PlaceBelowGroups();
}

bool TFormLockFuse::ShowModal()
{
    for (int m = 0; m < velmora::kByteMemoryCount; ++m)
        ShowValue(static_cast<velmora::ByteMemory>(m), velmora::EditedBytes[static_cast<std::size_t>(m)]);
    return run_(*this) == QDialog::Accepted;
}

// --- the dialog's own ---

void TFormLockFuse::ToggleItem(velmora::ByteMemory memory, int item)
{
    QListWidget* list = CheckListBox(memory);
    if (!list || item < 0 || item >= list->count())
        return;
    QListWidgetItem* entry = list->item(item);
    if (!(entry->flags() & Qt::ItemIsUserCheckable) || !(entry->flags() & Qt::ItemIsEnabled))
        return;
    entry->setCheckState(ToQt(velmora::NextCheckState(FromQt(entry->checkState()))));
    (this->*groups_[static_cast<std::size_t>(memory)].clickCheck)();
}

void TFormLockFuse::CollectBits(QListWidget* list, velmora::ByteMemory memory)
{
    if (!list || memory < 0 || memory >= velmora::kByteMemoryCount)
        return;
    velmora::EditedBytes[static_cast<std::size_t>(memory)] = velmora::CollectBits(StatesOf(list));
    Button_Write->setEnabled(velmora::AnyByteEdited());
    ShowValue(memory, velmora::EditedBytes[static_cast<std::size_t>(memory)]);
}

void TFormLockFuse::ShowBitHint(QListWidget* list, const QPoint& position, velmora::ByteMemory memory)
{
    if (!list)
        return;
    QListWidgetItem* item = list->itemAt(position);
    const int index = item ? list->row(item) : -1;
    StatusBar1->showMessage(QString::fromLatin1(velmora::BitHintText(memory, index)));
}

bool TFormLockFuse::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        for (const Group& group : groups_) {
            if (group.list && watched == group.list->viewport()) {
                (this->*group.mouseMove)(static_cast<QMouseEvent*>(event)->position().toPoint());
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormLockFuse::CheckListBox_LockClickCheck() { CollectBits(CheckListBox_Lock, velmora::kLockByte); }
void TFormLockFuse::CheckListBox_LockbitsClickCheck() { CollectBits(CheckListBox_Lockbits, velmora::kLockbitsByte); }
void TFormLockFuse::CheckListBox_FuseClickCheck() { CollectBits(CheckListBox_Fuse, velmora::kFuseByte); }
void TFormLockFuse::CheckListBox_EFuseClickCheck() { CollectBits(CheckListBox_EFuse, velmora::kEfuseByte); }
void TFormLockFuse::CheckListBox_HFuseClickCheck() { CollectBits(CheckListBox_HFuse, velmora::kHfuseByte); }
void TFormLockFuse::CheckListBox_LFuseClickCheck() { CollectBits(CheckListBox_LFuse, velmora::kLfuseByte); }

void TFormLockFuse::CheckListBox_LockMouseMove(const QPoint& position)
{
    ShowBitHint(CheckListBox_Lock, position, velmora::kLockByte);
}
void TFormLockFuse::CheckListBox_LockbitsMouseMove(const QPoint& position)
{
    ShowBitHint(CheckListBox_Lockbits, position, velmora::kLockbitsByte);
}
void TFormLockFuse::CheckListBox_FuseMouseMove(const QPoint& position)
{
    ShowBitHint(CheckListBox_Fuse, position, velmora::kFuseByte);
}
void TFormLockFuse::CheckListBox_EFuseMouseMove(const QPoint& position)
{
    ShowBitHint(CheckListBox_EFuse, position, velmora::kEfuseByte);
}
void TFormLockFuse::CheckListBox_HFuseMouseMove(const QPoint& position)
{
    ShowBitHint(CheckListBox_HFuse, position, velmora::kHfuseByte);
}
void TFormLockFuse::CheckListBox_LFuseMouseMove(const QPoint& position)
{
    ShowBitHint(CheckListBox_LFuse, position, velmora::kLfuseByte);
}

void TFormLockFuse::Button_CancelClick() { done(QDialog::Rejected); }
void TFormLockFuse::Button_WriteClick() { done(QDialog::Accepted); }
