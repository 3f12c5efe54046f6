/*
 * Draws a thin translucent frame in a graphics scene; boundingRect and paint both read the
 * rectangle that set_rect stores.
 */
#include "ui/preview/safe_frame_guide.hpp"

#include <QPainter>

namespace tsvo::ui {

SafeFrameGuide::SafeFrameGuide()
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void SafeFrameGuide::set_rect(const QRect& rect)
{
    if (rect == rect_) {
        return;
    }
    // The scene must hear of the change while boundingRect still returns the old rectangle.
    prepareGeometryChange();
    rect_ = rect;
}

QRectF SafeFrameGuide::boundingRect() const
{
    return QRectF(rect_);
}

void SafeFrameGuide::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (rect_.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(COLOUR, 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel beyond the size, so 100 × 50 is
    // drawn as 99 × 49 to stay inside boundingRect.
    painter->drawRect(rect_.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace tsvo::ui
