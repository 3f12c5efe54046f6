/*
 * Draws the health monitor into a given area in one pass. paint() moves the origin to the area's
 * corner, gets layout, texts and figures from the state, and hands them to one helper for each
 * region, background first because it covers everything. One status colour, taken from the health
 * figures, ties the badge, ring and bottom row together. Text goes through draw_text(), which cuts
 * it to its rectangle. The helpers share the painter's pen, brush and font and set them before
 * use, and a brush used for a shape is cleared afterwards.
 */
#include "ui/preview/health_monitor_painter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/preview/health_figures.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/sized_font.hpp"

namespace tsvo::ui {

namespace {

constexpr double GRID_STEP = 38.0;
const QColor GRID_COLOUR(66, 86, 98, 22);
const QColor BADGE_FILL(0x1D, 0x2A, 0x31);
const QColor BADGE_BORDER(0x2A, 0x53, 0x60);
const QColor CARD_FILL(0x22, 0x26, 0x28);
const QColor CARD_BORDER(0x2E, 0x33, 0x35);
const QColor TITLE_TEXT(0xD5, 0xD6, 0xD7);
const QColor BODY_TEXT(0xB9, 0xBB, 0xBC);
const QColor MUTED_TEXT(0x74, 0x77, 0x78);
const QColor HEADING_TEXT(0x8A, 0x8D, 0x8E);
const QColor VALUE_GREEN(0x4D, 0xE1, 0x8A);
const QColor TRACK(0x26, 0x2D, 0x31);
const QColor FAINT_RING(66, 86, 98, 70);
const QColor THIN_RING(66, 86, 98, 120);

// QPainter arcs count sixteenths of a degree counter-clockwise from three
// o'clock; the monitor's arcs start at twelve and run clockwise.
void draw_clockwise_arc(QPainter& painter, const QRectF& rect, double start_from_top, double span)
{
    // A start of 30 becomes (90 - 30) * 16 = 960, and a span of 240 becomes -3840, the minus sign
    // making it clockwise.
    const int start = static_cast<int>(std::lround((90.0 - start_from_top) * 16.0));
    const int length = static_cast<int>(std::lround(-span * 16.0));
    painter.drawArc(rect, start, length);
}

QRectF circle_rect(const QPointF& centre, double radius)
{
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

} // namespace

// The painter stays with the caller and must outlive this object; the font is copied.
HealthMonitorPainter::HealthMonitorPainter(QPainter& painter, const QFont& base_font)
    : painter_(painter), base_font_(base_font)
{
}

QFont HealthMonitorPainter::font(double point_size, int weight) const
{
    return sized_font(base_font_, point_size, static_cast<QFont::Weight>(weight));
}

QString HealthMonitorPainter::elided(const QString& text, const QFont& font, double width) const
{
    // Rectangles worked out by subtraction can get a negative width in a narrow area; they are
    // measured as zero wide.
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

QFont HealthMonitorPainter::fitted(const QString& text, QFont font, double width, double min_point_size) const
{
    // Shrinks in half-point steps until the text fits or the minimum is reached, for example 7,
    // 6.5, 6, 5.5. At the minimum the text may still be too wide, and draw_text() then elides it.
    // A font already at or below the minimum comes back unchanged.
    while (font.pointSizeF() > min_point_size && QFontMetricsF(font).horizontalAdvance(text) > width) {
        font.setPointSizeF(std::max(min_point_size, font.pointSizeF() - 0.5));
    }
    return font;
}

void HealthMonitorPainter::draw_text(const QRectF& rect, int flags, const QString& text, const QColor& colour,
                                     const QFont& font)
{
    // The same font is set on the painter and used for measuring, so the cut matches what is
    // drawn. Font and pen stay set afterwards; shapes that follow need their own pen.
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(rect, flags, elided(text, font, rect.width()));
}

void HealthMonitorPainter::paint(const QRectF& area, const MonitorState& state)
{
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    // The layout is computed from the size alone, so shifting the origin is what puts it at the
    // area's position.
    painter_.translate(area.topLeft());

    // Comes before the texts because it decides on compact mode, which changes the wording and the
    // bottom entries.
    const MonitorLayout layout = monitor_layout(area.size());
    const MonitorTexts texts = monitor_texts(state, layout.compact);
    const HealthFigures figures = health_figures(state);
    const QColor status(figures.colour);

    paint_background(QRectF(QPointF(0, 0), area.size()));
    paint_strip(layout, texts, state, status);
    paint_ring(layout, texts, state, status, figures.health);
    paint_cards(layout, texts);
    paint_chips(layout, texts);
    paint_bottom(layout, texts, status);
    painter_.restore();
}

void HealthMonitorPainter::paint_background(const QRectF& area)
{
    painter_.fillRect(area, palette::panel_dark);
    painter_.save();
    // Switched off so that the faint grid lines stay one sharp pixel wide; the restore below
    // brings smoothing back for the curves.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(GRID_COLOUR, 1));
    // Starts one step in, leaving the left edge free: a width of 100 gets lines at 38 and 76.
    for (double x = GRID_STEP; x < area.width(); x += GRID_STEP) {
        painter_.drawLine(QPointF(x, 0), QPointF(x, area.height()));
    }
    for (double y = GRID_STEP; y < area.height(); y += GRID_STEP) {
        painter_.drawLine(QPointF(0, y), QPointF(area.width(), y));
    }
    painter_.restore();
}

void HealthMonitorPainter::paint_strip(const MonitorLayout& layout, const MonitorTexts& texts,
                                       const MonitorState& state, const QColor& status)
{
    const QRectF badge = layout.badge;
    painter_.setPen(QPen(BADGE_BORDER, 1));
    painter_.setBrush(BADGE_FILL);
    painter_.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter_.setBrush(Qt::NoBrush);

    const QPointF centre = badge.center();
    // An active process shows an open arc of 240 degrees that turns with the phase, an idle
    // project a tick, and no project an empty badge.
    if (state.active) {
        painter_.setPen(QPen(status, 2.2, Qt::SolidLine, Qt::RoundCap));
        draw_clockwise_arc(painter_, circle_rect(centre, 10), state.phase, 240);
    } else if (state.project) {
        QPainterPath check;
        check.moveTo(centre + QPointF(-8, 0.5));
        check.lineTo(centre + QPointF(-2.5, 6));
        check.lineTo(centre + QPointF(8.5, -6));
        painter_.setPen(QPen(status, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.drawPath(check);
    }

    const QFont pill_font = font(7, QFont::DemiBold);
    constexpr double PILL_TEXT_LEFT = 22;
    constexpr double PILL_TEXT_RIGHT = 6;
    // A rough 7 per character plus 22, at least 80: "HEALTHY" gives 71 and gets 80, "ATTENTION"
    // gives 85. Being an estimate, it is backed up by fitting the font to the real text width
    // below.
    const double pill_width = std::max(80.0, 7.0 * static_cast<double>(texts.pill.size()) + 22.0);
    const QRectF pill(layout.strip.right() - pill_width, layout.strip.center().y() - 12, pill_width, 24);

    const double text_left = badge.right() + 10;
    // The pill is placed first because the title and process name get what is left between the
    // badge and a gap of 12 before it.
    const double text_width = pill.left() - 12 - text_left;
    draw_text(QRectF(text_left, layout.strip.top() + 3, text_width, 16), Qt::AlignLeft | Qt::AlignVCenter,
              texts.title, TITLE_TEXT, font(8, QFont::Bold));
    draw_text(QRectF(text_left, layout.strip.top() + 19, text_width, 15), Qt::AlignLeft | Qt::AlignVCenter,
              texts.process, MUTED_TEXT, font(7));

    painter_.setPen(QPen(BADGE_BORDER, 1));
    painter_.setBrush(BADGE_FILL);
    painter_.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(status);
    // The dot ends 17.5 from the pill's left edge, just before the text at 22.
    painter_.drawEllipse(QPointF(pill.left() + 14, pill.center().y()), 3.5, 3.5);
    painter_.setBrush(Qt::NoBrush);
    const QRectF pill_text = pill.adjusted(PILL_TEXT_LEFT, 0, -PILL_TEXT_RIGHT, 0);
    draw_text(pill_text, Qt::AlignLeft | Qt::AlignVCenter, texts.pill, TITLE_TEXT,
              fitted(texts.pill, pill_font, pill_text.width(), 5.5));
}

void HealthMonitorPainter::paint_ring(const MonitorLayout& layout, const MonitorTexts& texts,
                                      const MonitorState& state, const QColor& status, int health)
{
    const QPointF centre = layout.ring_centre;
    const double radius = layout.radius;

    // Without this the circles below would be filled with whatever brush was set before.
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(QPen(FAINT_RING, 1));
    painter_.drawEllipse(centre, radius + 18, radius + 18);
    painter_.setPen(QPen(THIN_RING, 1));
    painter_.drawEllipse(centre, radius + 9, radius + 9);

    // A full circle of the same width lies under the coloured arc, so the part not yet reached
    // stays visible as a track.
    painter_.setPen(QPen(TRACK, layout.arc_width, Qt::SolidLine, Qt::FlatCap));
    painter_.drawEllipse(centre, radius, radius);

    painter_.setPen(QPen(status, layout.arc_width, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = circle_rect(centre, radius);
    // Unknown progress shows a segment of 112 degrees turning with the phase. Otherwise the arc
    // starts at the top and its length is the share done: progress 0.25 gives 90 degrees. Health
    // fills in when there is no progress value, and a share of zero leaves the bare track.
    if (state.active && !state.progress) {
        draw_clockwise_arc(painter_, ring, state.phase, 112);
    } else {
        const double fraction = state.progress ? *state.progress : health / 100.0;
        if (fraction > 0.0) {
            draw_clockwise_arc(painter_, ring, 0, 360.0 * fraction);
        }
    }

    painter_.setPen(Qt::NoPen);
    painter_.setBrush(status);
    for (const double angle : {32.0, 148.0, 274.0}) {
        // The angles count clockwise from the top, while cosine and sine start at the right;
        // taking off 90 converts them, and y growing downwards keeps them clockwise. At radius + 9
        // the dots sit on the thin ring.
        const double radians = (angle - 90.0) * std::numbers::pi / 180.0;
        const QPointF dot = centre + QPointF(std::cos(radians), std::sin(radians)) * (radius + 9);
        painter_.drawEllipse(dot, 2.2, 2.2);
    }
    painter_.setBrush(Qt::NoBrush);

    // Long process states shrink to stay inside the ring.
    const double inner = radius - layout.arc_width;
    const double text_width = 2 * inner * 0.9;
    const QFont centre_font =
        fitted(texts.centre, font(layout.centre_point_size, QFont::Bold), text_width, 9);
    // Measured after fitting, so a shrunken centre text also pulls the caption up towards it.
    const double centre_height = QFontMetricsF(centre_font).height();
    const QFont caption_font = fitted(texts.caption, font(6.5, QFont::DemiBold), text_width, 5);
    // The box reaches from 0.62 of its height above the centre to 0.38 below, and the caption
    // starts exactly where it ends. At a height of 40 that is 24.8 above and 15.2 below.
    draw_text(QRectF(centre.x() - inner, centre.y() - centre_height * 0.62, 2 * inner, centre_height),
              Qt::AlignCenter, texts.centre, QColor(0xF0, 0xF1, 0xF2), centre_font);
    draw_text(QRectF(centre.x() - inner, centre.y() + centre_height * 0.38, 2 * inner, 14), Qt::AlignCenter,
              texts.caption, HEADING_TEXT, caption_font);
}

void HealthMonitorPainter::paint_cards(const MonitorLayout& layout, const MonitorTexts& texts)
{
    const QFont heading_font = font(7, QFont::Bold);
    const QFont label_font = font(7.5);
    const QFont value_font = font(8, QFont::Bold);
    const double width = layout.card_width;

    // Draws a heading and its three cards downwards from the given left edge; both columns use it,
    // so they stay level with each other.
    auto column = [&](double left, const QString& heading, const std::array<MonitorCard, 3>& cards) {
        draw_text(QRectF(left, layout.heading_y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, heading, HEADING_TEXT,
                  heading_font);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            // The step includes the gap: 43 for a card 31 high leaves 12 between cards, and the
            // compact 31 for 24 leaves 7.
            const QRectF card(left, layout.first_card_y + static_cast<double>(i) * layout.card_step, width,
                              layout.card_height);
            painter_.setPen(QPen(CARD_BORDER, 1));
            painter_.setBrush(CARD_FILL);
            painter_.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter_.setBrush(Qt::NoBrush);
            const QRectF inner = card.adjusted(9, 0, -9, 0);
            // Label and value share one rectangle and are told apart by their alignment, left and
            // right.
            draw_text(inner, Qt::AlignLeft | Qt::AlignVCenter, cards[i].heading, BODY_TEXT, label_font);
            draw_text(inner, Qt::AlignRight | Qt::AlignVCenter, cards[i].value, VALUE_GREEN, value_font);
        }
    };
    column(layout.left_column_x, QStringLiteral("PROJECT CHECKS"), texts.checks);
    // The layout gives the right end of this column, so the card width is taken off to get its
    // left edge.
    column(layout.right_column_end - width, QStringLiteral("LIVE VERIFICATION"), texts.verification);
}

void HealthMonitorPainter::paint_chips(const MonitorLayout& layout, const MonitorTexts& texts)
{
    const QFont chip_font = font(7);
    for (std::size_t i = 0; i < texts.chips.size(); ++i) {
        const QRectF chip = layout.chips[i];
        painter_.setPen(QPen(QColor(0x2E, 0x3B, 0x41), 1));
        painter_.setBrush(QColor(0x1F, 0x26, 0x2A));
        // A corner radius of 11 on a chip 23 high makes the ends almost half circles.
        painter_.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter_.setBrush(Qt::NoBrush);
        draw_text(chip.adjusted(6, 0, -6, 0), Qt::AlignCenter, texts.chips[i], BODY_TEXT, chip_font);
    }
}

void HealthMonitorPainter::paint_bottom(const MonitorLayout& layout, const MonitorTexts& texts,
                                        const QColor& status)
{
    if (layout.compact) {
        const QRectF strip = layout.bottom[0];
        const MonitorCard& process = texts.bottom[0];
        painter_.setPen(QPen(CARD_BORDER, 1));
        painter_.setBrush(CARD_FILL);
        painter_.drawRoundedRect(strip.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter_.setBrush(Qt::NoBrush);
        const QFont state_font = font(7, QFont::Bold);
        // The state is measured first because it is pinned to the right, and the name and detail
        // have to share what remains.
        const double state_width = QFontMetricsF(state_font).horizontalAdvance(process.note) + 4;
        const QRectF inner = strip.adjusted(9, 0, -9, 0);
        draw_text(inner, Qt::AlignRight | Qt::AlignVCenter, process.note, status, state_font);
        const QRectF left_part = inner.adjusted(0, 0, -(state_width + 12), 0);
        const QFont name_font = font(7, QFont::Bold);
        // The name takes its natural width, with 2 spare so that rounding does not elide it, but
        // at most 45% so that a long one leaves room for the detail. With 400 available, a name
        // 100 wide gets 102 and the detail starts at 114.
        const double name_width =
            std::min(left_part.width() * 0.45, QFontMetricsF(name_font).horizontalAdvance(process.heading) + 2);
        draw_text(QRectF(left_part.left(), left_part.top(), name_width, left_part.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, process.heading, TITLE_TEXT, name_font);
        draw_text(left_part.adjusted(name_width + 12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, process.value,
                  MUTED_TEXT, font(7));
        // Compact mode has no further cards; the remaining bottom entries and rectangles are
        // empty.
        return;
    }

    const QFont heading_font = font(6.5, QFont::Bold);
    const QFont value_font = font(9, QFont::Bold);
    const QFont note_font = font(7, QFont::DemiBold);
    for (std::size_t i = 0; i < texts.bottom.size(); ++i) {
        const QRectF card = layout.bottom[i];
        painter_.setPen(QPen(CARD_BORDER, 1));
        painter_.setBrush(CARD_FILL);
        painter_.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter_.setBrush(Qt::NoBrush);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(status);
        // A status-coloured stripe just inside the left border, 10 short of the card at both ends.
        // The inner text area starts at 14 to stay clear of it.
        painter_.drawRect(QRectF(card.left() + 1, card.top() + 10, 2, card.height() - 20));
        painter_.setBrush(Qt::NoBrush);
        const QRectF inner = card.adjusted(14, 9, -12, -9);
        const MonitorCard& entry = texts.bottom[i];
        // A card 72 high leaves 54 inside: the heading takes 0 to 14, the value 17 to 35, and the
        // note, placed from the bottom, 40 to 54.
        draw_text(QRectF(inner.left(), inner.top(), inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                  entry.heading, HEADING_TEXT, heading_font);
        draw_text(QRectF(inner.left(), inner.top() + 17, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                  entry.value, TITLE_TEXT, value_font);
        // Index 1 is the current detail card, whose note says LIVE or READY; it alone carries the
        // status colour.
        draw_text(QRectF(inner.left(), inner.bottom() - 14, inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                  entry.note, i == 1 ? status : MUTED_TEXT, note_font);
    }
}

} // namespace tsvo::ui
