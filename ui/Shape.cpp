#include "ui/Shape.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QShortcut>

#include "tool/Runner.h"

TShape::TShape(QWidget* parent) : QWidget(parent)
{
    setFixedSize(20, 20);
    // Only while a run waits: at other times Escape is the controls' own
    // (it leaves a grid cell's editor, closes a list).
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &TShape::mouseUp);
}

QColor TShape::ColourOf(velmora::IndicatorColour colour)
{
    switch (colour) {
    case velmora::IndicatorColour::Yellow: return QColor(255, 255, 0);
    case velmora::IndicatorColour::Lime: return QColor(0, 255, 0);
    case velmora::IndicatorColour::Gray: return QColor(128, 128, 128);
    case velmora::IndicatorColour::Red: return QColor(255, 0, 0);
    case velmora::IndicatorColour::ButtonFace: break;
    }
    return QApplication::palette().color(QPalette::Button);
}

void TShape::SetFill(velmora::IndicatorColour colour)
{
    fill_ = colour;
    UpdateWaiting();
    update();
}

void TShape::ShowWaiting(bool waiting)
{
    // The window stays responsive while a run waits; the busy cursor says a
    // run is on, and the indicator, the one control that acts then, keeps a
    // pointing hand and says what a click (or Escape) does.
    if (waiting) {
        window()->setCursor(Qt::BusyCursor);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QString::fromLatin1(kStopWaitHint));
    } else {
        window()->unsetCursor();
        unsetCursor();
        setToolTip(QString());
    }
    escape_->setEnabled(waiting);
}

void TShape::SetOutline(velmora::OutlineStyle style)
{
    outline_ = style;
    UpdateWaiting();
    update();
}

void TShape::UpdateWaiting()
{
    // A run waits while the indicator is yellow and the runner still counts
    // passes; a cancel or the time limit leaves the yellow, but not the wait.
    const bool waiting = fill_ == velmora::IndicatorColour::Yellow && velmora::WaitTicks < velmora::kPassLimit;
    if (waiting != waiting_) {
        waiting_ = waiting;
        ShowWaiting(waiting);
    }
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(ColourOf(fill_));
    if (outline_ == velmora::OutlineStyle::Solid)
        painter.setPen(QPen(Qt::black, 1));
    else
        painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

void TShape::mouseReleaseEvent(QMouseEvent* event)
{
    // Any mouse button ends the wait.
    emit mouseUp();
    event->accept();
}
