#include "ui/ModalRun.h"

#include <QDialog>

int ExecModal(QDialog& dialog) { return dialog.exec(); }
