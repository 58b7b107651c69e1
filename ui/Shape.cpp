#include "ui/Shape.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

TShape::TShape(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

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
    update();
}

void TShape::SetOutline(velmora::OutlineStyle style)
{
    outline_ = style;
    update();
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
