#pragma once

#include <QColor>
#include <QGraphicsItem>

namespace tsvo::ui {

// The one-pixel frame marking the safe area, drawn in the video scene above
// the picture so it shows wherever the video does (a widget stacked over a
// native video surface would be hidden by it). Takes no mouse buttons.
class SafeFrameGuide : public QGraphicsItem {
public:
    static inline const QColor COLOUR{210, 210, 210, 125};

    SafeFrameGuide();

    // The frame's outer edge, in scene (viewport) coordinates.
    void set_rect(const QRect& rect);
    QRect rect() const { return rect_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRect rect_;
};

} // namespace tsvo::ui
