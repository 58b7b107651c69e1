#include "ui/ModernFuseForm.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/QtDialogs.h"
#include "ui/ReturnPressesFocusedButton.h"

namespace {

constexpr int kColumns = 2;
// The marks of a changed setting: shown before the question, so the user
// sees what the write would change while still choosing.
const QString kChangedMark = QStringLiteral("\u25CF ");

QString Capitalised(const std::string& text)
{
    QString shown = QtText(text);
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

// What a value is called in its list: the tool's description where it has
// one ("Brownout detection at 2.6 V"), else its name ("bod_2v6"); the
// tooltip gives both.
QString ValueText(const velmora::ConfigValue& value)
{
    return value.description.empty() ? QtText(value.label) : Capitalised(value.description);
}

QString ValueTip(const velmora::ConfigValue& value)
{
    if (value.description.empty())
        return QtText(value.label);
    return QtText(value.label) + QStringLiteral(": ") + QtText(value.description);
}

QFont Monospace()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

void SetMarked(QLabel* label, const QString& text, bool marked)
{
    label->setText(marked ? kChangedMark + text : text);
    QFont font = label->font();
    font.setBold(marked);
    label->setFont(font);
}

QString LockChoiceText(velmora::LockChoice choice, const velmora::ModernLock& lock)
{
    switch (choice) {
    case velmora::LockChoice::Unlocked:
        return QString::fromLatin1(velmora::kUnlockedText);
    case velmora::LockChoice::Locked:
        return QString::fromLatin1(velmora::kLockedText);
    case velmora::LockChoice::AsRead:
        break;
    }
    return QStringLiteral("as read (%1)")
        .arg(QtText(velmora::HexValue(lock.read.value_or(0), lock.memory.size)));
}

}  // namespace

TFormModernFuses::TFormModernFuses(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormModernFuses"));
    setWindowTitle(QStringLiteral("Fuses and lock"));
    setSizeGripEnabled(true);

    auto* outer = new QVBoxLayout(this);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("Label_Part"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title_->setFont(titleFont);
    outer->addWidget(title_);

    source_ = new QLabel(this);
    source_->setObjectName(QStringLiteral("Label_Source"));
    source_->setWordWrap(true);
    source_->setTextFormat(Qt::PlainText);
    outer->addWidget(source_);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("Label_Note"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    note_->setFrameShape(QFrame::StyledPanel);
    note_->setMargin(6);
    outer->addWidget(note_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_, 1);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Button_Cancel"));
    write_ = new QPushButton(QStringLiteral("WRITE to chip !"), this);
    write_->setObjectName(QStringLiteral("Button_Write"));
    // No default button, so Return never writes by itself; Return on the
    // focused button presses it, as the space key does.
    for (QPushButton* button : {cancel_, write_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    PressFocusedButtonOnReturn({cancel_, write_});
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(write_);
    outer->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(write_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

void TFormModernFuses::Clear()
{
    fuses_.clear();
    lockGroup_ = nullptr;
    lockChoice_ = nullptr;
    lockValue_ = nullptr;
    lockChoices_.clear();
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    groups_ = new QWidget;
    grid_ = new QGridLayout(groups_);
    grid_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(groups_);
}

void TFormModernFuses::Fill(velmora::ModernFuseModel& model, const std::string& note)
{
    model_ = &model;
    Clear();
    title_->setText(QStringLiteral("%1 (%2), %3")
                        .arg(QtText(model.PartDesc()), QtText(model.PartId()),
                             QtText(std::string(velmora::FamilyName(model.Family())))));
    source_->setText(model.NamesFromTool()
                         ? QStringLiteral("Values as read from the chip now. Settings by name as the installed "
                                          "avrdude names them (its config command).")
                         : QStringLiteral("Values as read from the chip now. This avrdude names no settings (it has "
                                          "no config command): each byte shows its bits, a checked box is a 1, and "
                                          "the settings that can lock you out by name."));
    note_->setText(QtText(note));
    note_->setVisible(!note.empty());

    // The lock across the top, where it is seen first; the fuses below, in
    // their order, each into the column that is shortest so far.
    if (model.Lock())
        grid_->addWidget(BuildLock(), 0, 0, 1, kColumns);
    std::vector<QVBoxLayout*> columns;
    std::vector<int> heights(kColumns, 0);
    for (int column = 0; column < kColumns; ++column) {
        columns.push_back(new QVBoxLayout);
        columns.back()->setAlignment(Qt::AlignTop);
        grid_->addLayout(columns.back(), 1, column);
        grid_->setColumnStretch(column, 1);
    }
    for (std::size_t i = 0; i < model.Fuses().size(); ++i) {
        QGroupBox* group = BuildFuse(i);
        const auto shortest = static_cast<std::size_t>(std::min_element(heights.begin(), heights.end()) - heights.begin());
        columns[shortest]->addWidget(group);
        heights[shortest] += group->sizeHint().height();
    }
    for (QVBoxLayout* column : columns)
        column->addStretch(1);
    Refresh();

    // As large as the groups want, within most of the screen; the rest scrolls.
    groups_->adjustSize();
    const QSize wanted = groups_->sizeHint();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QMargins margins = layout()->contentsMargins();
    const int sides = margins.left() + margins.right() + 2 * scroll_->frameWidth() +
                      scroll_->verticalScrollBar()->sizeHint().width();
    const int chrome = sizeHint().height() - scroll_->sizeHint().height();
    resize(std::min(wanted.width() + sides, available.width() * 9 / 10),
           std::min(wanted.height() + chrome + 2 * scroll_->frameWidth(), available.height() * 85 / 100));
}

QGroupBox* TFormModernFuses::BuildFuse(std::size_t index)
{
    const velmora::ModernFuse& fuse = model_->Fuses()[index];
    FuseWidgets widgets;
    widgets.group = new QGroupBox(QtText(fuse.memory.Caption()), groups_);
    widgets.group->setObjectName(QtText("Group_" + fuse.memory.name));
    auto* form = new QFormLayout(widgets.group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    widgets.value = new QLabel(widgets.group);
    widgets.value->setFont(Monospace());
    widgets.value->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Value:"), widgets.value);

    const bool read = fuse.read.has_value();
    for (std::size_t s = 0; s < fuse.settings.size(); ++s) {
        const velmora::ConfigSetting& setting = fuse.settings[s];
        SettingRow row;
        row.label = new QLabel(widgets.group);
        row.label->setTextFormat(Qt::PlainText);
        row.label->setToolTip(QtText(setting.name + ", bits " + velmora::HexValue(setting.mask, fuse.memory.size) +
                                     " of " + fuse.memory.CommonName()));
        QWidget* field = nullptr;
        if (setting.values.empty()) {
            row.number = new QSpinBox(widgets.group);
            row.number->setRange(0, static_cast<int>(std::min<std::uint32_t>(setting.Largest(), INT_MAX)));
            row.number->setToolTip(row.label->toolTip());
            connect(row.number, &QSpinBox::valueChanged, this, [this, index, s](int value) {
                if (refreshing_)
                    return;
                (void)model_->SetSetting(index, s, static_cast<std::uint32_t>(value));
                Refresh();
            });
            field = row.number;
        } else {
            row.choice = new QComboBox(widgets.group);
            row.choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            row.choice->setMinimumContentsLength(20);
            for (const velmora::ConfigValue& value : setting.values) {
                row.choice->addItem(ValueText(value));
                row.choice->setItemData(row.choice->count() - 1, ValueTip(value), Qt::ToolTipRole);
                row.numbers.push_back(value.number);
            }
            // A value read that has no name stays on offer as it is.
            if (read && setting.Value(setting.ValueIn(*fuse.read)) == nullptr) {
                row.choice->addItem(QStringLiteral("%1 (reserved, as read)").arg(setting.ValueIn(*fuse.read)));
                row.numbers.push_back(setting.ValueIn(*fuse.read));
            }
            connect(row.choice, &QComboBox::currentIndexChanged, this, [this, index, s](int item) {
                if (refreshing_ || item < 0)
                    return;
                const auto& numbers = fuses_[index].settings[s].numbers;
                if (static_cast<std::size_t>(item) < numbers.size())
                    (void)model_->SetSetting(index, s, numbers[static_cast<std::size_t>(item)]);
                Refresh();
            });
            field = row.choice;
        }
        form->addRow(row.label, field);
        widgets.settings.push_back(row);
    }

    if (fuse.ShowsBits()) {
        auto* bits = new QWidget(widgets.group);
        auto* bitGrid = new QGridLayout(bits);
        bitGrid->setContentsMargins(0, 0, 0, 0);
        bitGrid->setHorizontalSpacing(4);
        const int count = static_cast<int>(8 * fuse.memory.size);
        widgets.bits.resize(static_cast<std::size_t>(count));
        for (int bit = count - 1; bit >= 0; --bit) {
            auto* box = new QCheckBox(QString::number(bit), bits);
            box->setToolTip(QtText(fuse.memory.CommonName() + " bit " + std::to_string(bit)));
            const int row = (count - 1 - bit) / 8;
            const int column = 7 - bit % 8;
            bitGrid->addWidget(box, row, column);
            connect(box, &QCheckBox::toggled, this, [this, index, bit](bool one) {
                if (refreshing_)
                    return;
                (void)model_->SetBit(index, bit, one);
                Refresh();
            });
            widgets.bits[static_cast<std::size_t>(bit)] = box;
        }
        form->addRow(QStringLiteral("Bits:"), bits);
    }
    // A byte that was not read is shown but cannot be changed.
    widgets.group->setEnabled(read);
    fuses_.push_back(widgets);
    return widgets.group;
}

QGroupBox* TFormModernFuses::BuildLock()
{
    const velmora::ModernLock& lock = *model_->Lock();
    lockGroup_ = new QGroupBox(QtText(lock.memory.Caption()), groups_);
    lockGroup_->setObjectName(QStringLiteral("Group_lock"));
    auto* form = new QFormLayout(lockGroup_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lockValue_ = new QLabel(lockGroup_);
    lockValue_->setFont(Monospace());
    lockValue_->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Value:"), lockValue_);
    lockChoice_ = new QComboBox(lockGroup_);
    lockChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lockChoice_->setMinimumContentsLength(30);
    lockChoices_ = lock.Choices();
    for (velmora::LockChoice choice : lockChoices_) {
        lockChoice_->addItem(LockChoiceText(choice, lock));
        lockChoice_->setItemData(lockChoice_->count() - 1, LockChoiceText(choice, lock), Qt::ToolTipRole);
    }
    connect(lockChoice_, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (refreshing_ || item < 0 || static_cast<std::size_t>(item) >= lockChoices_.size())
            return;
        (void)model_->SetLock(lockChoices_[static_cast<std::size_t>(item)]);
        Refresh();
    });
    form->addRow(QStringLiteral("Lock:"), lockChoice_);
    lockGroup_->setEnabled(lock.read.has_value() && lockChoices_.size() > 1);
    return lockGroup_;
}

void TFormModernFuses::Refresh()
{
    if (model_ == nullptr)
        return;
    refreshing_ = true;
    for (std::size_t i = 0; i < fuses_.size() && i < model_->Fuses().size(); ++i) {
        const velmora::ModernFuse& fuse = model_->Fuses()[i];
        FuseWidgets& widgets = fuses_[i];
        const std::uint32_t size = fuse.memory.size;
        if (!fuse.read) {
            widgets.value->setText(QStringLiteral("not read: cannot be changed"));
        } else {
            const QString now = QtText(velmora::HexValue(*fuse.read, size));
            SetMarked(widgets.value,
                      fuse.Changed() ? now + QStringLiteral(" -> ") + QtText(velmora::HexValue(fuse.edited, size))
                                     : now,
                      fuse.Changed());
        }
        for (std::size_t s = 0; s < widgets.settings.size(); ++s) {
            SettingRow& row = widgets.settings[s];
            const velmora::ConfigSetting& setting = fuse.settings[s];
            const std::uint32_t value = setting.ValueIn(fuse.edited);
            SetMarked(row.label, Capitalised(setting.description.empty() ? setting.name : setting.description),
                      fuse.SettingChanged(s));
            if (row.number)
                row.number->setValue(static_cast<int>(std::min<std::uint32_t>(value, INT_MAX)));
            if (row.choice) {
                const auto at = std::find(row.numbers.begin(), row.numbers.end(), value);
                row.choice->setCurrentIndex(at == row.numbers.end() ? -1 : static_cast<int>(at - row.numbers.begin()));
            }
        }
        for (std::size_t bit = 0; bit < widgets.bits.size(); ++bit) {
            QCheckBox* box = widgets.bits[bit];
            const bool one = ((fuse.edited >> bit) & 1u) != 0;
            box->setChecked(one);
            QFont font = box->font();
            font.setBold(fuse.read && ((((*fuse.read) >> bit) & 1u) != 0) != one);
            box->setFont(font);
        }
    }
    if (lockGroup_ && model_->Lock()) {
        const velmora::ModernLock& lock = *model_->Lock();
        if (!lock.read) {
            lockValue_->setText(QStringLiteral("not read: cannot be changed"));
        } else {
            const QString now = QtText(velmora::HexValue(*lock.read, lock.memory.size));
            SetMarked(lockValue_,
                      lock.Changed() ? now + QStringLiteral(" -> ") +
                                           QtText(velmora::HexValue(lock.edited, lock.memory.size))
                                     : now,
                      lock.Changed());
        }
        const auto at = std::find(lockChoices_.begin(), lockChoices_.end(), lock.Choice());
        lockChoice_->setCurrentIndex(at == lockChoices_.end() ? -1 : static_cast<int>(at - lockChoices_.begin()));
    }
    write_->setEnabled(model_->AnyChange());
    refreshing_ = false;
}

bool TFormModernFuses::ShowModal(velmora::ModernFuseModel& model, const std::string& note)
{
    Fill(model, note);
    const bool write = run_(*this) == QDialog::Accepted;
    model_ = nullptr;
    return write;
}

std::optional<std::string> TFormModernFuses::AskTypedText(const std::string& question)
{
    QInputDialog input(isVisible() ? this : parentWidget());
    input.setObjectName(QStringLiteral("TypedName"));
    input.setWindowTitle(QStringLiteral("Confirm"));
    input.setInputMode(QInputDialog::TextInput);
    input.setLabelText(QtText(question));
    input.setTextValue(QString());
    input.setOkButtonText(QStringLiteral("Write"));
    if (typedRun_(input) != QDialog::Accepted)
        return std::nullopt;
    return TextOf(input.textValue());
}

QGroupBox* TFormModernFuses::FuseGroup(std::size_t fuse) const
{
    return fuse < fuses_.size() ? fuses_[fuse].group : nullptr;
}

QLabel* TFormModernFuses::FuseValue(std::size_t fuse) const
{
    return fuse < fuses_.size() ? fuses_[fuse].value : nullptr;
}

QComboBox* TFormModernFuses::SettingChoice(std::size_t fuse, std::size_t setting) const
{
    if (fuse >= fuses_.size() || setting >= fuses_[fuse].settings.size())
        return nullptr;
    return fuses_[fuse].settings[setting].choice;
}

QSpinBox* TFormModernFuses::SettingNumber(std::size_t fuse, std::size_t setting) const
{
    if (fuse >= fuses_.size() || setting >= fuses_[fuse].settings.size())
        return nullptr;
    return fuses_[fuse].settings[setting].number;
}

QLabel* TFormModernFuses::SettingLabel(std::size_t fuse, std::size_t setting) const
{
    if (fuse >= fuses_.size() || setting >= fuses_[fuse].settings.size())
        return nullptr;
    return fuses_[fuse].settings[setting].label;
}

QCheckBox* TFormModernFuses::BitBox(std::size_t fuse, int bit) const
{
    if (fuse >= fuses_.size() || bit < 0 || static_cast<std::size_t>(bit) >= fuses_[fuse].bits.size())
        return nullptr;
    return fuses_[fuse].bits[static_cast<std::size_t>(bit)];
}
