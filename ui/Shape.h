#pragma once

#include <QColor>
#include <QWidget>

#include "seams/Colours.h"

class QShortcut;

// The round status indicator: a filled circle whose outline can be hidden.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);

    void SetFill(velmora::IndicatorColour colour);
    [[nodiscard]] velmora::IndicatorColour Fill() const { return fill_; }
    void SetOutline(velmora::OutlineStyle style);
    [[nodiscard]] velmora::OutlineStyle Outline() const { return outline_; }

    [[nodiscard]] static QColor ColourOf(velmora::IndicatorColour colour);

    // The indicator's tooltip while a run waits.
    static constexpr const char* kStopWaitHint = "Click or press Escape to stop waiting for avrdude";

signals:
    void mouseUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateWaiting();
    void ShowWaiting(bool waiting);

    velmora::IndicatorColour fill_ = velmora::IndicatorColour::ButtonFace;
    velmora::OutlineStyle outline_ = velmora::OutlineStyle::Solid;
    bool waiting_ = false;
    // Escape anywhere in the window, while a run waits: the same as a click.
    QShortcut* escape_ = nullptr;
};
