#include "ui/QtEventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void QtEventLoop::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::Pause(int requested)
{
    const qint64 milliseconds = static_cast<qint64>(requested * timeScale_);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        qint64 left = milliseconds - timer.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left < 10 ? left : 10));
    }
}
