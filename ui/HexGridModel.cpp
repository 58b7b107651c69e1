#include "ui/HexGridModel.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QColor>
#include <QPainter>

#include "buffers/HexGrid.h"

namespace {

constexpr int kByteColumns = 16;

}  // namespace

HexGridModel::HexGridModel(velmora::GridModel& grid, velmora::MemoryBuffer& buffer, QObject* parent)
    : QAbstractTableModel(parent), grid_(&grid), buffer_(&buffer)
{
    grid_->SetObserver(this);
}

HexGridModel::~HexGridModel()
{
    grid_->SetObserver(nullptr);
}

QModelIndex HexGridModel::IndexForCell(int column, int row) const
{
    return index(row - 1, column - 1);
}

bool HexGridModel::ByteChanged(std::int64_t offset) const
{
    if (buffer_->bytes == nullptr || offset < 0 || offset >= buffer_->capacity)
        return false;
    return grid_->ByteChanged(offset, buffer_->bytes[offset]);
}

QString HexGridModel::ChangedBytesText() const
{
    return QStringLiteral("Changed bytes: %1").arg(grid_->ChangedByteCount());
}

QString HexGridModel::CornerText() const
{
    return ToQt(grid_->Cell(0, 0));
}

QString HexGridModel::ToQt(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string HexGridModel::FromQt(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

int HexGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max(grid_->RowCount() - 1, 0);
}

int HexGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_->ColCount() - 1;
}

QVariant HexGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::ForegroundRole) {
        // A byte cell that differs; the text view marks its characters one by one.
        const std::int64_t offset = static_cast<std::int64_t>(index.row()) * kByteColumns + index.column();
        if (index.column() < kByteColumns && ByteChanged(offset))
            return QColor(kChangedByteColour);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return ToQt(grid_->Cell(GridColumn(index), GridRow(index)));
}

QVariant HexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return ToQt(grid_->Cell(section + 1, 0));
    return ToQt(grid_->Cell(0, section + 1));
}

Qt::ItemFlags HexGridModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    if (index.column() >= kByteColumns)
        return Qt::ItemIsEnabled;  // the text view only follows the bytes
    // The current cell can lie outside the loaded bytes (after a failed load
    // the grid keeps its cells, the length is -1). Typing there stores
    // nothing, so no editor opens to show text that would not be kept.
    const std::int64_t offset = static_cast<std::int64_t>(index.row()) * kByteColumns + index.column();
    if (offset >= buffer_->loadedLength)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool HexGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() >= kByteColumns)
        return false;
    // The grid reports the cells this changes (the cell, the row's text view).
    velmora::GridSetEditText(*buffer_, GridColumn(index), GridRow(index), FromQt(value.toString()));
    return true;
}

void HexGridModel::EditorOpened(const QModelIndex& index)
{
    if (checkIndex(index, CheckIndexOption::IndexIsValid))
        velmora::GridGetEditText(*buffer_, GridColumn(index), GridRow(index));
}

void HexGridModel::GridReset()
{
    // The grid tells us after the change, so there is nothing to read between
    // the two; the views only need the pair.
    beginResetModel();
    endResetModel();
    emit CornerTextChanged();
    emit ChangedBytesChanged();
}

void HexGridModel::CellChanged(int column, int row)
{
    if (column < 0 || row < 0 || column >= grid_->ColCount() || row >= grid_->RowCount())
        return;
    if (column == 0 && row == 0) {
        emit CornerTextChanged();
    } else if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, column - 1, column - 1);
    } else if (column == 0) {
        emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
    } else {
        // One index at a time: the view then also updates an open editor.
        const QModelIndex cell = IndexForCell(column, row);
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
        emit ChangedBytesChanged();
    }
}

// --- HexCellDelegate ---

HexCellDelegate::HexCellDelegate(HexGridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

void HexCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // background, selection, focus

    QPalette::ColorGroup group = QPalette::Normal;
    if (!(opt.state & QStyle::State_Enabled))
        group = QPalette::Disabled;
    else if (!(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;

    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    const QColor plain = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // A changed byte keeps the selection's text colour: the highlight
    // already says where the cursor is.
    const QColor changed = selected ? plain : QColor(HexGridModel::kChangedByteColour);
    const bool ours = index.model() == model_;
    painter->setPen(plain);
    const QRect textRect = opt.rect.adjusted(kTextMargin, 0, 0, 0);
    if (index.column() >= 16) {
        // The text view draws one character per fixed step, so the columns
        // stay under each other even where a Latin-1 character (a control
        // code, the soft hyphen) has no width of its own in the font.
        const int step = QFontMetrics(opt.font).horizontalAdvance(QLatin1Char('0'));
        const std::int64_t rowStart = static_cast<std::int64_t>(index.row()) * 16;
        QRect charRect = textRect;
        std::int64_t offset = rowStart;
        for (QChar c : text) {
            charRect.setWidth(step);
            painter->setPen(ours && model_->ByteChanged(offset) ? changed : plain);
            painter->drawText(charRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString(c));
            charRect.translate(step, 0);
            ++offset;
        }
    } else {
        const std::int64_t offset = static_cast<std::int64_t>(index.row()) * 16 + index.column();
        if (ours && model_->ByteChanged(offset))
            painter->setPen(changed);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

QWidget* HexCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (index.model() != model_)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setFont(option.font);
    edit->setTextMargins(0, 0, 0, 0);
    model_->EditorOpened(index);
    // Every keystroke goes to the grid at once, not only the final text:
    // the byte follows the typing.
    const QPersistentModelIndex cell(index);
    HexGridModel* model = model_;
    connect(edit, &QLineEdit::textEdited, edit, [model, cell](const QString& text) {
        if (cell.isValid())
            model->setData(cell, text, Qt::EditRole);
    });
    return edit;
}

void HexCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // Also runs when the grid rewrites the cell under an open editor (a third
    // character puts the two digits back); the same text is left alone so
    // the cursor does not jump.
    const QString text = index.data(Qt::EditRole).toString();
    if (edit->text() != text)
        edit->setText(text);
}

void HexCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, edit->text(), Qt::EditRole);
}

void HexCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    // Wide enough for three characters: the third one is seen for the moment
    // before the grid puts the byte's two digits back.
    QRect rect = option.rect;
    const int wanted = QFontMetrics(option.font).horizontalAdvance(QStringLiteral("000")) + 3 * kTextMargin;
    rect.setWidth(std::max(rect.width(), wanted));
    editor->setGeometry(rect);
}
