#include "ui/ChipHistoryMenu.h"

#include <filesystem>
#include <system_error>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/MainWindowLogic.h"
#include "ui/HexGridView.h"
#include "ui/QtDialogs.h"

ChipHistoryDialog::ChipHistoryDialog(std::vector<velmora::ChipHistory::Entry> entries, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)), list_(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Chip history"));
    list_->setObjectName(QStringLiteral("List_ChipHistory"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Part"), QStringLiteral("Memory"),
                            QStringLiteral("Direction"), QStringLiteral("Size")});
    for (const velmora::ChipHistory::Entry& entry : entries_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QtText(velmora::ChipHistory::LocalTimeText(entry)));
        item->setText(1, QtText(entry.part));
        item->setText(2, QtText(entry.memory));
        item->setText(3, entry.written ? QStringLiteral("written") : QStringLiteral("read"));
        item->setText(4, QStringLiteral("%1 bytes").arg(entry.size));
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int column = 0; column < list_->columnCount(); ++column)
        list_->resizeColumnToContents(column);
    if (!entries_.empty())
        list_->setCurrentItem(list_->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Load"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!entries_.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(520, 320);
}

const velmora::ChipHistory::Entry* ChipHistoryDialog::Chosen() const
{
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size())
        return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

ChipHistoryMenu::ChipHistoryMenu(HexGridView* grid, velmora::MainWindowLogic& logic)
    : QObject(grid), grid_(grid), logic_(logic)
{
    setObjectName(QStringLiteral("ChipHistoryMenu"));
    showDialog = [](ChipHistoryDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = BuildMenu(grid_);
        menu->exec(grid_->viewport()->mapToGlobal(position));
        delete menu;
    });
}

QMenu* ChipHistoryMenu::BuildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* load = menu->addAction(QString::fromLatin1(kLoadText));
    // A load would share the buffer with a run or a file operation under way.
    load->setEnabled(!logic_.OperationInProgress());
    connect(load, &QAction::triggered, this, &ChipHistoryMenu::LoadFromHistory);
    connect(menu->addAction(QString::fromLatin1(kOpenText)), &QAction::triggered, this, &ChipHistoryMenu::OpenFolder);
    return menu;
}

void ChipHistoryMenu::LoadFromHistory()
{
    ChipHistoryDialog dialog(logic_.HistoryEntriesFor(grid_->Buffer()), grid_->window());
    if (!showDialog(dialog))
        return;
    if (const velmora::ChipHistory::Entry* entry = dialog.Chosen())
        logic_.LoadFromChipHistory(grid_->Buffer(), *entry);
}

void ChipHistoryMenu::OpenFolder()
{
    if (const std::optional<std::string> folder = logic_.ChipHistoryFolderToOpen())
        openFolder(QtText(*folder));
}
