#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "buffers/GridModel.h"
#include "buffers/MemoryBuffer.h"

// A Qt table over one hex grid. Row 0 and column 0 of the grid are its labels
// and become the view's headers, so model cell (r, c) is grid cell (c + 1,
// r + 1): 16 byte columns, then the text view. Every text is computed by the
// grid on request; nothing is stored per cell here.
class HexGridModel : public QAbstractTableModel, public velmora::GridObserver {
    Q_OBJECT

public:
    HexGridModel(velmora::GridModel& grid, velmora::MemoryBuffer& buffer, QObject* parent = nullptr);
    ~HexGridModel() override;

    [[nodiscard]] velmora::GridModel& Grid() const { return *grid_; }
    [[nodiscard]] velmora::MemoryBuffer& Buffer() const { return *buffer_; }

    // Grid coordinates of a model index, and back.
    [[nodiscard]] static int GridColumn(const QModelIndex& index) { return index.column() + 1; }
    [[nodiscard]] static int GridRow(const QModelIndex& index) { return index.row() + 1; }
    [[nodiscard]] QModelIndex IndexForCell(int column, int row) const;

    // The colour of a byte (in its cell and the text view) that differs from
    // the image last read from the chip or loaded from a file.
    static constexpr QRgb kChangedByteColour = 0xD00000;
    // True when the byte at the offset differs from that image.
    [[nodiscard]] bool ByteChanged(std::int64_t offset) const;
    // "Changed bytes: N", the corner cell's tooltip.
    [[nodiscard]] QString ChangedBytesText() const;

    // "FLASH" or "EEPROM": the grid's corner, shown on the view's corner button.
    [[nodiscard]] QString CornerText() const;
    // Grid texts are 8-bit; every byte is one Latin-1 character.
    [[nodiscard]] static QString ToQt(const std::string& text);
    [[nodiscard]] static std::string FromQt(const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The editor's text: the grid takes it and the byte follows it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The editor opens on a cell: the buffer records it as the last edited one.
    void EditorOpened(const QModelIndex& index);

    // --- velmora::GridObserver ---
    void GridReset() override;
    void CellChanged(int column, int row) override;

signals:
    void CornerTextChanged();
    // A fill or an edit: the count of changed bytes may be another.
    void ChangedBytesChanged();

private:
    velmora::GridModel* grid_;
    velmora::MemoryBuffer* buffer_;
};

// Paints a cell's text with a two-pixel margin and no eliding (two hex digits
// just fit a 16-pixel column), and edits a byte cell in a line edit that
// reports every keystroke to the model, as the grid's editor always did.
class HexCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit HexCellDelegate(HexGridModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static constexpr int kTextMargin = 2;

private:
    HexGridModel* model_;
};
