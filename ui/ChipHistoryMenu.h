#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QObject>

#include "tool/ChipHistory.h"

class QMenu;
class QTreeWidget;
class HexGridView;

namespace velmora {
class MainWindowLogic;
}

// The list of kept images, newest first: time, part, memory, direction and
// size per row. A double click or OK chooses the selected row.
class ChipHistoryDialog : public QDialog {
    Q_OBJECT

public:
    ChipHistoryDialog(std::vector<velmora::ChipHistory::Entry> entries, QWidget* parent = nullptr);

    [[nodiscard]] QTreeWidget* List() const { return list_; }
    [[nodiscard]] const std::vector<velmora::ChipHistory::Entry>& Entries() const { return entries_; }
    // The selected row's entry, or null.
    [[nodiscard]] const velmora::ChipHistory::Entry* Chosen() const;

private:
    std::vector<velmora::ChipHistory::Entry> entries_;
    QTreeWidget* list_;
};

// The right-click menu of a hex grid: "Load from chip history..." lists the
// kept images of that grid's memory and loads the chosen one as a file load does, "Open chip history folder"
// shows the folder in the desktop's file manager.
class ChipHistoryMenu : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kLoadText = "Load from chip history...";
    static constexpr const char* kOpenText = "Open chip history folder";

    // Installs itself on the grid, whose child it becomes.
    ChipHistoryMenu(HexGridView* grid, velmora::MainWindowLogic& logic);

    // The menu a right-click shows; the caller owns it.
    [[nodiscard]] QMenu* BuildMenu(QWidget* parent);
    void LoadFromHistory();
    void OpenFolder();

    // How the list is shown and the folder opened; tests answer them
    // without a modal loop or a file manager.
    std::function<bool(ChipHistoryDialog&)> showDialog;
    std::function<void(const QString&)> openFolder;

private:
    HexGridView* grid_;
    velmora::MainWindowLogic& logic_;
};
