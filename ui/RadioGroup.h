#pragma once

#include <vector>

#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

// A radio group: a frame holding its items; ItemIndex is the chosen item.
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QStringList& items, QWidget* parent);
    [[nodiscard]] int ItemIndex() const;
    void SetItemIndex(int index);
    [[nodiscard]] QRadioButton* Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<QRadioButton*> items_;
};
