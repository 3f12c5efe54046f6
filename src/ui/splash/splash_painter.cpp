/*
 * Paints one frame of the splash from a SplashState, the two pictures and a font, keeping nothing
 * between frames. paint_splash draws the layers from back to front inside a rounded clip:
 * background, curves, packets, node cards, core, then the texts. Positions and phases come from
 * the splash model, while sizes and colours are set here in the pixels of the launch layout. Later
 * layers cover earlier ones on purpose, so the order of the calls is part of the picture.
 */
#include "ui/splash/splash_painter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include "core/constants.hpp"
#include "ui/theme/resource_icons.hpp"
#include "ui/theme/sized_font.hpp"
#include "utilities/project_paths.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::ui::splash {

namespace {

// One pixel inside the 1089 × 483 launch area on each side, which leaves room for the border line
// drawn along its edge.
const QRectF CARD_RECT(1, 1, 1087, 481);
constexpr double CARD_RADIUS = 27.0;
// Pixels of the application mark, drawn into a 30 px square.
constexpr int LOGO_PIXELS = 60;

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Point sizes grow with the screen's resolution while the layout is in
// pixels: a text that would not fit its width is drawn just small enough.
QFont fitted(QFont font, const QString& text, double width)
{
    const double needed = QFontMetricsF(font).horizontalAdvance(text);
    if (needed > width) {
        // A text needing 500 px in a width of 430 goes from 27 points to about 23. The factor 0.99
        // leaves a little slack, as text width does not follow the point size exactly. The font
        // must be set in points, since pointSizeF() is -1 for one set in pixels.
        font.setPointSizeF(font.pointSizeF() * width / needed * 0.99);
    }
    return font;
}

int rounded(double value)
{
    return static_cast<int>(round_half_even_to_int(value));
}

QColor with_alpha(QColor colour, int alpha)
{
    colour.setAlpha(std::clamp(alpha, 0, 255));
    return colour;
}

QPainterPath card_path()
{
    QPainterPath path;
    path.addRoundedRect(CARD_RECT, CARD_RADIUS, CARD_RADIUS);
    return path;
}

// Runs from the node's centre to the core. The curve lines and the packets both use this path, so
// a packet stays on its line and moves inwards.
QPainterPath node_curve(const NodeSpec& node)
{
    const CurveControls controls = curve_controls(node);
    QPainterPath path(node_centre(node));
    path.cubicTo(controls.first, controls.second, CORE_CENTRE);
    return path;
}

// The gradient is fully transparent from the radius outwards, so the corners of the filled square
// do not show.
void fill_glow(QPainter& painter, const QPointF& centre, double radius, const QColor& colour)
{
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, colour);
    glow.setColorAt(1.0, with_alpha(colour, 0));
    painter.fillRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), glow);
}

void paint_background(QPainter& painter, const SplashPictures& pictures)
{
    // Without a background picture the dark base fill shows through the veil and the rest is
    // painted as usual. The picture is stretched to the card, and save and restore keep its
    // opacity from the layers that follow.
    if (!pictures.background.isNull()) {
        painter.save();
        painter.setOpacity(0.74);
        painter.drawPixmap(CARD_RECT, pictures.background, QRectF(pictures.background.rect()));
        painter.restore();
    }

    QLinearGradient veil(CARD_RECT.topLeft(), CARD_RECT.bottomRight());
    veil.setColorAt(0.0, QColor(3, 10, 17, 42));
    veil.setColorAt(0.5, QColor(4, 9, 16, 90));
    veil.setColorAt(1.0, QColor(3, 8, 13, 52));
    painter.fillRect(CARD_RECT, veil);

    fill_glow(painter, CORE_CENTRE, 270, QColor(57, 228, 211, 24));
    fill_glow(painter, CORE_CENTRE, 425, QColor(157, 108, 255, 14));

    painter.setPen(QPen(QColor(255, 255, 255, 5), 1));
    for (int x = 24; x < LAUNCH_WIDTH; x += 24) {
        painter.drawLine(QLineF(x, 0, x, LAUNCH_HEIGHT));
    }
    for (int y = 24; y < LAUNCH_HEIGHT; y += 24) {
        painter.drawLine(QLineF(0, y, LAUNCH_WIDTH, y));
    }
}

void paint_network(QPainter& painter, std::int64_t elapsed_ms)
{
    painter.setBrush(Qt::NoBrush);
    for (std::size_t index = 0; index < NODE_SPECS.size(); ++index) {
        const bool even = index % 2 == 0;
        QPen pen(even ? QColor(79, 195, 255, 76) : QColor(157, 108, 255, 82), 1.2);
        // Qt measures dashes and their offset in pen widths.
        pen.setDashPattern({5, 9});
        // One dash and gap measure 5 + 9 = 14, and the offset runs over 140, ten whole repeats.
        // The jump back to 0 at the end of a cycle is therefore invisible.
        pen.setDashOffset(curve_dash_offset(index, elapsed_ms));
        painter.setPen(pen);
        painter.drawPath(node_curve(NODE_SPECS[index]));
    }
}

// The curve comes from PACKET_NODES but the colour from the packet's own index, so packet 1 rides
// the curve of node 2 in violet.
void paint_packets(QPainter& painter, std::int64_t elapsed_ms)
{
    painter.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < PACKET_NODES.size(); ++k) {
        const std::optional<double> fraction = packet_fraction(k, elapsed_ms);
        if (!fraction) {
            continue;
        }
        // pointAtPercent accepts only 0..1, hence the clamp. On a curve its argument follows the
        // Bézier parameter rather than the distance, so a packet does not move at an even speed.
        const QPointF at = node_curve(NODE_SPECS[PACKET_NODES[k]]).pointAtPercent(std::clamp(*fraction, 0.0, 1.0));
        const QColor colour(k % 2 == 0 ? QStringLiteral("#39E4D3") : QStringLiteral("#9D6CFF"));
        QRadialGradient glow(at, 12);
        glow.setColorAt(0.0, with_alpha(colour, 210));
        glow.setColorAt(1.0, with_alpha(colour, 0));
        painter.setBrush(glow);
        painter.drawEllipse(at, 12, 12);
        painter.setBrush(colour);
        painter.drawEllipse(at, 3.2, 3.2);
    }
}

void paint_nodes(QPainter& painter, std::int64_t elapsed_ms, const QFont& font)
{
    const QFont mark_font = sized_font(font, 8, QFont::Bold);
    const QFont title_font = sized_font(font, 9, QFont::DemiBold);
    const QFont detail_font = sized_font(font, 7, QFont::Medium);
    for (const NodeSpec& node : NODE_SPECS) {
        // Everything on a card is placed relative to this rectangle, so it bobs as one piece. The
        // curves start at the resting centre, which the card still covers because it moves by 3.2
        // px at most and is painted after them.
        const QRectF card(node.x, node.y + node_bob(node, elapsed_ms), node.width, node.height);

        QLinearGradient fill(card.topLeft(), card.bottomRight());
        fill.setColorAt(0.0, QColor(19, 28, 38, 242));
        fill.setColorAt(1.0, QColor(8, 14, 21, 238));
        painter.setBrush(fill);
        painter.setPen(QPen(QColor(78, 102, 120, 88), 1));
        painter.drawRoundedRect(card, 14, 14);

        const QRectF icon(card.left() + 11, card.top() + 10, 43, 43);
        QLinearGradient icon_fill(icon.topLeft(), icon.bottomRight());
        icon_fill.setColorAt(0.0, QColor(QStringLiteral("#203B4A")));
        icon_fill.setColorAt(1.0, QColor(QStringLiteral("#342A54")));
        painter.setPen(Qt::NoPen);
        painter.setBrush(icon_fill);
        painter.drawRoundedRect(icon, 10, 10);

        painter.setPen(QColor(QStringLiteral("#79F3E6")));
        painter.setFont(mark_font);
        painter.drawText(icon, Qt::AlignCenter, text_of(node.mark));

        painter.setPen(QColor(QStringLiteral("#EFF4F8")));
        painter.setFont(title_font);
        // A text drawn at a point has its baseline there, so 26 and 43 are baselines below the
        // card's top. These texts are neither clipped nor shrunk to the card's width.
        painter.drawText(QPointF(card.left() + 65, card.top() + 26), text_of(node.title));

        painter.setPen(QColor(QStringLiteral("#778594")));
        painter.setFont(detail_font);
        painter.drawText(QPointF(card.left() + 65, card.top() + 43), text_of(node.detail));
    }
}

// Built from back to front: pulse, orbit rings with their dots, disc, progress ring, strands and
// captions. The nearly opaque disc hides the inner ends of the curves and the packets arriving on
// them.
void paint_core(QPainter& painter, const SplashState& state, const QFont& font)
{
    const QPointF centre = CORE_CENTRE;
    const auto elapsed = state.elapsed_ms;
    painter.setBrush(Qt::NoBrush);

    const double pulse = pulse_phase(elapsed);
    // The pulse fades as it grows: alpha 92 at radius 100, 46 at 124 and 0 at 148. It starts just
    // outside the disc of radius 99, and having faded out it can restart without a visible jump.
    painter.setPen(QPen(QColor(57, 228, 211, rounded(92.0 * (1.0 - pulse))), 1.2));
    const double pulse_radius = 100.0 + 48.0 * pulse;
    painter.drawEllipse(centre, pulse_radius, pulse_radius);

    struct Ring {
        double radius;
        QColor line;
        QColor dot;
    };
    // The order must match orbit_angle, whose index 0 turns backwards: that dot belongs on the
    // outer ring of radius 145.
    const std::array<Ring, 3> rings = {{
        {145, QColor(157, 108, 255, 26), QColor(QStringLiteral("#9D6CFF"))},
        {124, QColor(79, 195, 255, 39), QColor(QStringLiteral("#4FC3FF"))},
        {108, QColor(57, 228, 211, 62), QColor(QStringLiteral("#39E4D3"))},
    }};
    for (const Ring& ring : rings) {
        painter.setPen(QPen(ring.line, 1));
        painter.drawEllipse(centre, ring.radius, ring.radius);
    }
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const double radians = orbit_angle(i, elapsed) * std::numbers::pi / 180.0;
        const QPointF dot(centre.x() + rings[i].radius * std::cos(radians),
                          centre.y() + rings[i].radius * std::sin(radians));
        painter.setBrush(rings[i].dot);
        painter.drawEllipse(dot, 3.1, 3.1);
    }

    QRadialGradient disc(centre, 99);
    disc.setColorAt(0.0, QColor(21, 43, 53, 252));
    disc.setColorAt(0.72, QColor(10, 19, 28, 252));
    disc.setColorAt(1.0, QColor(6, 11, 17, 252));
    painter.setBrush(disc);
    painter.setPen(QPen(QColor(57, 228, 211, 88), 1));
    painter.drawEllipse(centre, 99, 99);

    const QRectF ring_rect(centre.x() - 106, centre.y() - 106, 212, 212);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 23), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring_rect);
    // Uses the eased percentage, so the arc agrees with the figure in the caption. 25 % gives a
    // sweep of 90 degrees.
    const double sweep = std::clamp(state.displayed, 0.0, 100.0) / 100.0 * 360.0;
    if (sweep > 0.0) {
        // Conical gradients run anticlockwise from their start angle while the arc grows
        // clockwise, so the arc meets the stops in reverse: violet at 18 %, blue at 44 %. The
        // first and last stops share a colour, which avoids a seam at the top.
        QConicalGradient sheen(centre, 90);
        sheen.setColorAt(0.0, QColor(QStringLiteral("#39E4D3")));
        sheen.setColorAt(0.56, QColor(QStringLiteral("#4FC3FF")));
        sheen.setColorAt(0.82, QColor(QStringLiteral("#9D6CFF")));
        sheen.setColorAt(1.0, QColor(QStringLiteral("#39E4D3")));
        QPainterPath arc;
        // Moves to the top of the ring first; arcTo alone would join the arc to the path's origin
        // with a straight line.
        arc.arcMoveTo(ring_rect, 90);
        arc.arcTo(ring_rect, 90, -sweep);  // negative: clockwise on screen
        painter.setPen(QPen(QBrush(sheen), 7, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(arc);
    }

    constexpr int strand_points = 31;
    QPolygonF strand_a;
    QPolygonF strand_b;
    for (int n = 0; n < strand_points; ++n) {
        const double f = n / 30.0;
        const double y = centre.y() - 58.0 + 99.0 * f;
        // The factor 4π gives two full waves over the 99 px height, and the elapsed time shifts
        // them, with a repeat about every 4.1 s. The second strand mirrors the first, so they
        // cross wherever the sine is zero.
        const double offset = 24.0 * std::sin(4.0 * std::numbers::pi * f + static_cast<double>(elapsed) / 650.0);
        strand_a << QPointF(centre.x() + offset, y);
        strand_b << QPointF(centre.x() - offset, y);
    }
    painter.setPen(QPen(QColor(131, 168, 193, 72), 1));
    // Every fifth pair of points gets a rung, seven in all, from n = 0 to 30. They are drawn
    // before the strands, which then cover their ends.
    for (int n = 0; n < strand_points; n += 5) {
        painter.drawLine(strand_a[n], strand_b[n]);
    }
    painter.setPen(QPen(QColor(QStringLiteral("#39E4D3")), 2.2));
    painter.drawPolyline(strand_a);
    painter.setPen(QPen(QColor(QStringLiteral("#9D6CFF")), 2.2));
    painter.drawPolyline(strand_b);

    painter.setPen(QColor(QStringLiteral("#F4F7FA")));
    painter.setFont(sized_font(font, 10, QFont::Bold));
    // The captions start 48 px below the centre, clear of the strands, which end at 41 px.
    painter.drawText(QRectF(centre.x() - 78, centre.y() + 48, 156, 18), Qt::AlignCenter,
                     QStringLiteral("PROJECT VEXO"));
    painter.setPen(QColor(QStringLiteral("#81909E")));
    painter.setFont(sized_font(font, 7, QFont::Medium));
    painter.drawText(QRectF(centre.x() - 78, centre.y() + 66, 156, 14), Qt::AlignCenter,
                     QStringLiteral("%1%  \u2022  INITIALIZING").arg(shown_percent(state)));
}

void paint_identity(QPainter& painter, const SplashPictures& pictures, const QFont& font)
{
    // A missing mark is left out and the name keeps its place.
    if (!pictures.logo.isNull()) {
        painter.save();
        painter.setOpacity(0.92);
        painter.drawPixmap(QRectF(28, 181, 30, 30), pictures.logo, QRectF(pictures.logo.rect()));
        painter.restore();
    }

    const QRectF name_rect(66, 178, 430, 39);
    const QString name = QStringLiteral("Tessivar Production Vexo");
    painter.setPen(QColor(244, 247, 250, 245));
    // The name is set at 27 points, the largest text here, so it is shrunk when it would overrun
    // its 430 px.
    painter.setFont(fitted(sized_font(font, 27, QFont::Bold), name, name_rect.width()));
    painter.drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter, name);

    const QRectF badge(29, 221, 129, 23);
    QLinearGradient badge_fill(badge.topLeft(), badge.topRight());
    badge_fill.setColorAt(0.0, QColor(QStringLiteral("#237F84")));
    badge_fill.setColorAt(0.52, QColor(QStringLiteral("#376F9D")));
    badge_fill.setColorAt(1.0, QColor(QStringLiteral("#6B4DA1")));
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge_fill);
    painter.drawRoundedRect(badge, 5, 5);
    painter.setPen(QColor(QStringLiteral("#F7FBFC")));
    painter.setFont(sized_font(font, 8, QFont::Bold));
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("ASSET INTELLIGENCE"));

    painter.setPen(QColor(137, 151, 166, 210));
    painter.setFont(sized_font(font, 8, QFont::Medium));
    painter.drawText(QPointF(29, 262), text_of(APP_TAGLINE));
}

void paint_loading_line(QPainter& painter, const SplashState& state, const QFont& font)
{
    // A new stage starts faint and 5 px low, then rises to the baseline at 461 as its fade
    // completes.
    painter.setPen(QColor(151, 218, 255, loading_line_alpha(state)));
    painter.setFont(sized_font(font, 8, QFont::DemiBold));
    painter.drawText(QPointF(28, 461 + loading_line_shift(state)), loading_line_text(state));

    // The dots follow an estimate of the text's length, not a measurement: 5.2 px for each
    // character, capped at 420. "Ready" puts the first dot at 28 + 26 + 112 = 166.
    const double base = 28.0 + std::min(420.0, 5.2 * static_cast<double>(state.stage_text.size())) + 112.0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // The sine is mapped to 0..1, so a dot's alpha swings between 60 and 235. The phase step
        // of 1.7 radians makes the three dots light up one after another.
        const double wave = (std::sin(static_cast<double>(state.elapsed_ms) / 210.0 + 1.7 * i) + 1.0) / 2.0;
        painter.setBrush(QColor(57, 228, 211, rounded(60.0 + 175.0 * wave)));
        painter.drawEllipse(QPointF(base + 8.0 * i, 458), 1.8, 1.8);
    }
}

void paint_version_plate(QPainter& painter, const QFont& font)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(3, 8, 13, 102));
    painter.drawRoundedRect(QRectF(787, 445, 277, 22), 7, 7);
    painter.setPen(QColor(163, 174, 185, 188));
    painter.setFont(sized_font(font, 7, QFont::Medium));
    // Passing the three values to one arg() call fills the places in a single pass, so a percent
    // sign inside a value is not taken for another place. The text keeps 10 px from both ends of
    // the plate.
    painter.drawText(QRectF(797, 447, 257, 18), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1  \u2022  v%2  %3")
                         .arg(text_of(APP_DISPLAY_NAME), text_of(APP_VERSION), text_of(APP_BUILD)));
}

} // namespace

// Needs the Qt application to exist, as pixmaps do. A background file that cannot be loaded gives
// a null pixmap, which paint_background skips.
SplashPictures SplashPictures::from_resources()
{
    // The mark is drawn at twice its 30 px place, sharp on high-density
    // screens; the painter scales it into place.
    return {QPixmap(QString::fromStdString(resource_path("assets/splash-background-clean.png").string())),
            resource_pixmap(APPLICATION_MARK, LOGO_PIXELS)};
}

// The caller's painter state is saved and restored around the frame. Coordinates are those of the
// launch layout, so any scaling must already be set on the painter.
void paint_splash(QPainter& painter, const SplashState& state, const SplashPictures& pictures, const QFont& font)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    const QPainterPath card = card_path();
    painter.setClipPath(card);
    painter.fillPath(card, QColor(QStringLiteral("#05080D")));

    paint_background(painter, pictures);
    paint_network(painter, state.elapsed_ms);
    paint_packets(painter, state.elapsed_ms);
    paint_nodes(painter, state.elapsed_ms, font);
    paint_core(painter, state, font);
    paint_identity(painter, pictures, font);
    paint_loading_line(painter, state, font);
    paint_version_plate(painter, font);

    // The border is centred on the card's edge, so the clip is lifted first; otherwise the outer
    // half of the line would be cut off.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(50, 66, 80, 215), 1));
    painter.drawPath(card);

    painter.restore();
}

} // namespace tsvo::ui::splash
