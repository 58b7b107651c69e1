#pragma once

#include <QTableView>

#include "buffers/MemoryBuffer.h"

class QAbstractButton;
class HexGridModel;

// One hex grid on the main window: a table over a HexGridModel with fixed
// 16-pixel rows and columns (a full Flash image is 16,384 rows, so nothing is
// ever sized to its contents), the grid font, one selected cell at a time and
// the buffer's selection rule on every move.
class HexGridView : public QTableView {
    Q_OBJECT

public:
    static constexpr int kDefaultColumnWidth = 16;
    static constexpr int kDefaultRowHeight = 16;

    explicit HexGridView(velmora::MemoryBuffer& buffer, QWidget* parent = nullptr);

    // Takes a HexGridModel; any other model is shown without the grid's rules.
    void setModel(QAbstractItemModel* model) override;

    [[nodiscard]] HexGridModel* GridModel() const { return gridModel_; }
    [[nodiscard]] velmora::MemoryBuffer& Buffer() const { return *buffer_; }
    // The corner text as painted on the corner button.
    [[nodiscard]] QString CornerText() const;
    [[nodiscard]] QAbstractButton* CornerButton() const { return cornerButton_; }

protected:
    // Only the current cell opens an editor: a double click on a cell the
    // rule refused must not edit it.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // The selection is always the current cell alone, so a drag selects no range
    // and a refused click leaves the selection where it was.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    // Typing edits the current cell; it never searches the grid for a text.
    void keyboardSearch(const QString& search) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The buffer's selection rule; false keeps the current cell.
    [[nodiscard]] bool AllowMove(const QModelIndex& target);
    void ApplySectionSizes();

    velmora::MemoryBuffer* buffer_;
    HexGridModel* gridModel_ = nullptr;
    QAbstractButton* cornerButton_ = nullptr;
};
