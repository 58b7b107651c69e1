#include "ui/RadioGroup.h"

#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QStringList& items, QWidget* parent) : QGroupBox(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 1, 2);
    layout->setSpacing(0);
    for (const QString& text : items) {
        auto* item = new QRadioButton(text, this);
        layout->addWidget(item);
        items_.push_back(item);
    }
    SetItemIndex(0);
}

int TRadioGroup::ItemIndex() const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < static_cast<int>(items_.size()))
        items_[static_cast<std::size_t>(index)]->setChecked(true);
}
