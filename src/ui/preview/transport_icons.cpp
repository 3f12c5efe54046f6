/*
 * Draws the play, pause, volume and muted glyphs as vector shapes and packs them into icons.
 * transport_icon asks transport_glyph for each pairing of colour and pixel ratio; that function
 * prepares a pixmap, scales a painter from the 16-unit grid and lets draw add the shape.
 */
#include "ui/preview/transport_icons.hpp"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/palette.hpp"

namespace tsvo::ui {

namespace {

constexpr int ICON_SIZE = 16;

// Each glyph is drawn on a 16 × 16 grid and scaled to the pixmap.
void draw(QPainter& painter, TransportGlyph glyph, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (glyph) {
    case TransportGlyph::play: {
        QPainterPath triangle;
        triangle.moveTo(4.5, 2.5);
        triangle.lineTo(13.5, 8);
        triangle.lineTo(4.5, 13.5);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        break;
    }
    case TransportGlyph::pause:
        painter.drawRect(QRectF(3.5, 2.5, 3.5, 11));
        painter.drawRect(QRectF(9, 2.5, 3.5, 11));
        break;
    case TransportGlyph::volume:
    // Both glyphs share the filled speaker and differ only in the strokes added to its right.
    case TransportGlyph::muted: {
        QPainterPath speaker;
        speaker.moveTo(1.5, 5.5);
        speaker.lineTo(4.5, 5.5);
        speaker.lineTo(8.5, 2);
        speaker.lineTo(8.5, 14);
        speaker.lineTo(4.5, 10.5);
        speaker.lineTo(1.5, 10.5);
        speaker.closeSubpath();
        painter.drawPath(speaker);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
        if (glyph == TransportGlyph::volume) {
            // Angles are in sixteenths of a degree from three o'clock, so each wave runs from -55°
            // to 55° and opens away from the speaker.
            painter.drawArc(QRectF(6.5, 5, 5, 6), -55 * 16, 110 * 16);
            painter.drawArc(QRectF(6, 2.5, 8.5, 11), -55 * 16, 110 * 16);
        } else {
            painter.drawLine(QPointF(10.5, 5.5), QPointF(14.5, 10.5));
            painter.drawLine(QPointF(14.5, 5.5), QPointF(10.5, 10.5));
        }
        break;
    }
    }
}

} // namespace

QPixmap transport_glyph(TransportGlyph glyph, const QColor& colour, int size, double device_pixel_ratio)
{
    // Size 16 at ratio 2 gives 32 pixels and a painter scale of 2. Scaling by the rounded count
    // makes the grid fill the pixmap exactly.
    const int pixels = qRound(size * device_pixel_ratio);
    QPixmap pixmap(pixels, pixels);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is altered and returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(pixels / double(ICON_SIZE), pixels / double(ICON_SIZE));
        draw(painter, glyph, colour);
    }
    // Set after painting, since QPainter would otherwise apply the ratio on top of the scale above
    // and draw the glyph too large.
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    return pixmap;
}

QIcon transport_icon(TransportGlyph glyph)
{
    QIcon icon;
    // Holding both ratios lets QIcon choose a sharp pixmap on high-density screens.
    for (const double ratio : {1.0, 2.0}) {
        icon.addPixmap(transport_glyph(glyph, palette::text, ICON_SIZE, ratio), QIcon::Normal);
        icon.addPixmap(transport_glyph(glyph, palette::muted, ICON_SIZE, ratio), QIcon::Disabled);
    }
    return icon;
}

} // namespace tsvo::ui
