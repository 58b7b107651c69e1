#include "ui/HexGridView.h"

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionHeader>

#include "buffers/HexGrid.h"
#include "ui/Fonts.h"
#include "ui/HexGridModel.h"

namespace {

constexpr int kByteColumns = 16;
constexpr int kTextViewChars = 16;

// A label cell (header section or the corner) as the grid draws it: the
// style's section face and the text two pixels from the left, never clipped
// by the style's own header margins, which are wider than a 16-pixel row allows.
void PaintLabelCell(QPainter* painter, const QWidget* widget, const QRect& rect, const QString& text)
{
    QStyleOptionHeader opt;
    opt.initFrom(widget);
    // The corner button is disabled (it must not select all), yet it is
    // drawn like the other labels.
    opt.palette.setCurrentColorGroup(widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (widget->isActiveWindow())
        opt.state |= QStyle::State_Active;
    opt.rect = rect;
    opt.position = QStyleOptionHeader::Middle;
    widget->style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, widget);
    painter->save();
    painter->setClipRect(rect);
    painter->setPen(opt.palette.color(QPalette::ButtonText));
    painter->drawText(rect.adjusted(HexCellDelegate::kTextMargin, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

class LabelHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid() || !model())
            return;
        PaintLabelCell(painter, this, rect, model()->headerData(logicalIndex, orientation()).toString());
    }
};

// Asks the view before the current cell changes, whatever moves it: a mouse
// press or drag, the keys, or a call to setCurrentIndex.
class RuledSelectionModel : public QItemSelectionModel {
public:
    RuledSelectionModel(QAbstractItemModel* model, std::function<bool(const QModelIndex&)> allowMove, QObject* parent)
        : QItemSelectionModel(model, parent), allowMove_(std::move(allowMove))
    {
    }

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (index.isValid() && index != currentIndex() && !allowMove_(index))
            return;
        // The selected cell is the current cell, whatever the caller asked:
        // the grid selects no ranges.
        QItemSelectionModel::setCurrentIndex(index, index.isValid() ? QItemSelectionModel::ClearAndSelect : command);
    }

private:
    std::function<bool(const QModelIndex&)> allowMove_;
};

}  // namespace

HexGridView::HexGridView(velmora::MemoryBuffer& buffer, QWidget* parent) : QTableView(parent), buffer_(&buffer)
{
    setHorizontalHeader(new LabelHeader(Qt::Horizontal, this));
    setVerticalHeader(new LabelHeader(Qt::Vertical, this));
    const QFont gridFont = VelmoraGridFont();
    setFont(gridFont);
    horizontalHeader()->setFont(gridFont);
    verticalHeader()->setFont(gridFont);

    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
        // A click on a label would select a whole row or column.
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
    }
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setShowGrid(true);
    setAutoScroll(true);

    // The corner shows "FLASH" or "EEPROM"; it selects nothing.
    setCornerButtonEnabled(false);
    cornerButton_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (cornerButton_)
        cornerButton_->installEventFilter(this);
    ApplySectionSizes();
}

void HexGridView::setModel(QAbstractItemModel* model)
{
    if (gridModel_)
        disconnect(gridModel_, nullptr, this, nullptr);
    gridModel_ = qobject_cast<HexGridModel*>(model);
    QAbstractItemDelegate* previousDelegate = itemDelegate();
    QItemSelectionModel* previousSelection = selectionModel();
    QTableView::setModel(model);
    if (gridModel_) {
        // The base made a plain selection model; ours asks the rule first.
        QItemSelectionModel* plain = selectionModel();
        setSelectionModel(new RuledSelectionModel(
            gridModel_, [this](const QModelIndex& target) { return AllowMove(target); }, this));
        if (plain && plain != previousSelection)
            plain->deleteLater();
        setItemDelegate(new HexCellDelegate(gridModel_, this));
        if (previousDelegate && previousDelegate->parent() == this)
            previousDelegate->deleteLater();
        // A fill changes the row count and the label widths; the headers have
        // taken their defaults again by the time this runs.
        connect(gridModel_, &QAbstractItemModel::modelReset, this, &HexGridView::ApplySectionSizes);
        connect(gridModel_, &HexGridModel::CornerTextChanged, this, [this] {
            if (cornerButton_)
                cornerButton_->update();
        });
        // The count is kept by the grid, so this costs nothing per edit.
        connect(gridModel_, &HexGridModel::ChangedBytesChanged, this, [this] {
            if (cornerButton_)
                cornerButton_->setToolTip(gridModel_->ChangedBytesText());
        });
        if (cornerButton_)
            cornerButton_->setToolTip(gridModel_->ChangedBytesText());
    }
    if (previousSelection && previousSelection != selectionModel() && previousSelection->parent() == this)
        previousSelection->deleteLater();
    ApplySectionSizes();
}

QString HexGridView::CornerText() const
{
    return gridModel_ ? gridModel_->CornerText() : QString();
}

bool HexGridView::AllowMove(const QModelIndex& target)
{
    return velmora::GridSelectCell(*buffer_, HexGridModel::GridColumn(target), HexGridModel::GridRow(target));
}

bool HexGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && index != currentIndex())
        return false;
    return QTableView::edit(index, trigger, event);
}

void HexGridView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags)
{
    if (!selectionModel())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

void HexGridView::keyboardSearch(const QString&) {}

bool HexGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cornerButton_ && event->type() == QEvent::Paint) {
        QPainter painter(cornerButton_);
        PaintLabelCell(&painter, cornerButton_, cornerButton_->rect(), CornerText());
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void HexGridView::ApplySectionSizes()
{
    const QFontMetrics metrics(font());
    const int margin = HexCellDelegate::kTextMargin;
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    // The designed sizes, unless the font found here needs more: a byte cell
    // must show its two digits and the text view all sixteen characters,
    // after the left margin (the glyphs' own bearing keeps them off the line).
    const int rowHeight = std::max(kDefaultRowHeight, metrics.height());
    const int byteNeed = 2 * charWidth + margin;
    const int textViewNeed = kTextViewChars * charWidth + margin;
    const int labelNeed = metrics.horizontalAdvance(QStringLiteral("3FFF0")) + 2 * margin;

    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    horizontalHeader()->setFixedHeight(rowHeight);
    if (!gridModel_) {
        verticalHeader()->setFixedWidth(std::max(50, labelNeed));
        return;
    }
    const velmora::GridModel& grid = gridModel_->Grid();
    verticalHeader()->setFixedWidth(std::max(grid.ColumnWidth(0), labelNeed));
    for (int column = 1; column < grid.ColCount(); ++column) {
        const int need = column <= kByteColumns ? byteNeed : textViewNeed;
        horizontalHeader()->resizeSection(column - 1, std::max(grid.ColumnWidth(column), need));
    }
}
