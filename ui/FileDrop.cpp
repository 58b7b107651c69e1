#include "ui/FileDrop.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace {

// The one local file a drag carries, or an empty text.
QString DroppedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    return urls.front().toLocalFile();
}

}  // namespace

FileDropTarget::FileDropTarget(QAbstractScrollArea* grid, QLineEdit* fileBox) : QObject(grid), fileBox_(fileBox)
{
    // The view's own drag handling is off (cells are edited, never dragged);
    // the viewport gets the drops and this filter sees them first.
    grid->setAcceptDrops(true);
    grid->viewport()->setAcceptDrops(true);
    grid->viewport()->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // A cell editor open on the grid would take the drop as text typed
        // into the cell; on it, too, a file names the grid's file.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
        return QObject::eventFilter(watched, event);
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedFile(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = DroppedFile(drop->mimeData());
        if (file.isEmpty()) {
            drop->ignore();
        } else {
            fileBox_->setText(QFileInfo(file).absoluteFilePath());
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        }
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

void ShowFullPathAsToolTip(QLineEdit* fileBox)
{
    auto update = [fileBox](const QString& text) {
        fileBox->setToolTip(text.isEmpty() ? QString() : QFileInfo(text).absoluteFilePath());
    };
    QObject::connect(fileBox, &QLineEdit::textChanged, fileBox, update);
    update(fileBox->text());
}
