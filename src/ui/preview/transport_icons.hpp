#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tsvo::ui {

enum class TransportGlyph { play, pause, volume, muted };

// A transport glyph painted in `colour` on a transparent square of `size`
// logical pixels at the given device pixel ratio. Painted rather than taken
// from the style, whose media icons are dark and vanish on the transport.
QPixmap transport_glyph(TransportGlyph glyph, const QColor& colour, int size, double device_pixel_ratio = 1.0);

// The glyph in the workspace's light text colour (muted when disabled), at
// 16 px for ordinary and high-density screens.
QIcon transport_icon(TransportGlyph glyph);

} // namespace tsvo::ui
