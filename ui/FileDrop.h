#pragma once

#include <QObject>

class QAbstractScrollArea;
class QLineEdit;

// Lets a file be dropped onto a grid: its full path goes into the grid's file
// box, and nothing is loaded until the user presses Read, as with a typed
// name. Only a local file is taken; anything else is refused at the edge.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    FileDropTarget(QAbstractScrollArea* grid, QLineEdit* fileBox);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* fileBox_;
};

// Keeps a file box's tooltip at the full path of the name in it: a relative
// name is read in the program's folder, the current directory.
void ShowFullPathAsToolTip(QLineEdit* fileBox);
