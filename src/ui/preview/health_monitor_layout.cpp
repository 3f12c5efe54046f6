/*
 * Works out what the health monitor says and where it goes, without drawing anything.
 * monitor_texts() turns the state and its health figures into finished strings, and
 * monitor_layout() turns a size into rectangles relative to a top left corner of (0, 0). The two
 * meet by array index and by the compact flag: texts must be built with the flag the layout chose,
 * because compact mode fills just the first bottom entry in both.
 */
#include "ui/preview/health_monitor_layout.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "ui/preview/health_figures.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::ui {

namespace {

const QString BULLET = QStringLiteral("  \u2022  ");

QString percent(int value)
{
    return QString::number(value) + QLatin1Char('%');
}

QString last_index_text(const ProjectMetrics& metrics)
{
    if (!metrics.last_scan_at || metrics.last_scan_at->isEmpty()) {
        return QStringLiteral("Not scanned");
    }
    QString text = *metrics.last_scan_at;
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    // An ISO 8601 date and time down to the second is 19 characters long, so a fraction or zone
    // after it is cut off.
    return text.left(19);
}

} // namespace

bool is_compact_monitor(double height)
{
    // The limit itself belongs to the full layout: 409.5 is compact, 410 is not.
    return height < COMPACT_MONITOR_HEIGHT;
}

QString single_line(QString text)
{
    // Pairs go first; otherwise "\r\n" would turn into two line feeds and show two bullets for one
    // break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), BULLET);
    return text;
}

MonitorTexts monitor_texts(const MonitorState& state, bool compact)
{
    const HealthFigures figures = health_figures(state);
    const bool open = state.project.has_value();
    const bool spinning = state.active && !state.progress;

    MonitorTexts texts;
    texts.title = QStringLiteral("PROJECT HEALTH") + BULLET
                  + (open ? state.project->name.toUpper() : QStringLiteral("OFFLINE"));
    texts.process = state.process_name;
    texts.pill = state.active ? state.process_state : figures.label;

    // The order decides which text wins: a dash without a project, then the state of a process
    // with no known progress, then progress above zero whether or not a process is active, and
    // last the health value. Progress 0.426 reads 43%.
    if (!open) {
        texts.centre = QStringLiteral("\u2014");
    } else if (spinning) {
        texts.centre = state.process_state;
    } else if (state.progress && *state.progress > 0.0) {
        texts.centre = percent(static_cast<int>(round_half_even(*state.progress * 100.0)));
    } else {
        texts.centre = percent(figures.health);
    }
    if (state.active) {
        texts.caption = QStringLiteral("ACTIVE PROCESS");
    } else {
        texts.caption = compact ? QStringLiteral("PROJECT HEALTH") : QStringLiteral("OVERALL PROJECT HEALTH");
    }

    texts.checks = {{
        {QStringLiteral("Availability"), percent(figures.availability), {}},
        {QStringLiteral("Index status"), percent(figures.index_status), {}},
        {QStringLiteral("Intelligence"), percent(figures.intelligence), {}},
    }};
    texts.verification = {{
        {QStringLiteral("Databases"), figures.databases, {}},
        {QStringLiteral("Missing"), format_thousands(state.metrics.missing), {}},
        {QStringLiteral("Changed"), format_thousands(state.changed), {}},
    }};
    texts.chips = {
        format_thousands(state.metrics.assets) + QStringLiteral(" assets"),
        format_thousands(state.classified) + QStringLiteral(" classified"),
        format_thousands(state.metrics.folders) + QStringLiteral(" folders"),
    };

    const QString detail = single_line(state.process_detail);
    if (compact) {
        // The other two entries stay empty, matching the single bottom rectangle of the compact
        // layout.
        texts.bottom[0] = {state.process_name, detail, state.process_state};
    } else {
        texts.bottom = {{
            {QStringLiteral("ACTIVE WORKFLOW"), state.process_name, state.process_state},
            {QStringLiteral("CURRENT DETAIL"), detail, state.active ? QStringLiteral("LIVE") : QStringLiteral("READY")},
            {QStringLiteral("LAST INDEX"), last_index_text(state.metrics),
             format_thousands(state.metrics.assets) + QStringLiteral(" ASSETS")},
        }};
    }
    return texts;
}

MonitorLayout monitor_layout(const QSizeF& size)
{
    const double width = size.width();
    const double height = size.height();
    MonitorLayout layout;
    layout.compact = is_compact_monitor(height);
    const bool compact = layout.compact;

    // The margin grows with the width once the minimum is passed: the full layout keeps 18 up to a
    // width of 1000, and a width of 1200 gives 21.6.
    layout.margin = std::max(compact ? 10.0 : 18.0, 0.018 * width);
    const double margin = layout.margin;
    const double strip_top = compact ? 7.0 : margin;
    layout.strip = QRectF(margin, strip_top, std::max(0.0, width - 2 * margin), 38);
    layout.badge = QRectF(margin, strip_top + 1, 36, 36);

    const double band_top = layout.strip.bottom() + (compact ? 5 : 18);
    // Reserves room for the bottom row: the full cards start 91 above the lower edge, the compact
    // strip 30 above it.
    const double band_bottom = height - (compact ? 40 : 112);
    // The minimum wins on low areas, so the band may then reach below band_bottom.
    const double band_height = std::max(compact ? 112.0 : 170.0, band_bottom - band_top);
    layout.band = QRectF(0, band_top, width, band_height);

    layout.ring_centre = QPointF(0.52 * width, band_top + 0.46 * band_height);
    // The smaller of the width and height limits applies, but not below the minimum. At 1000 by
    // 600 the band is 414 high, the limits are 145 and about 157, and the radius is 145.
    layout.radius = std::max(compact ? 42.0 : 58.0, std::min(0.145 * width, 0.38 * band_height));
    layout.arc_width = std::max(7.0, 0.105 * layout.radius);
    layout.centre_point_size = std::clamp(static_cast<int>(round_half_even(0.27 * layout.radius)), 18, 32);

    layout.left_column_x = margin + 0.035 * width;
    layout.right_column_end = width - margin - 0.035 * width;
    // Places the three cards about evenly around the ring's centre line. In the full layout they
    // take 2 * 43 + 31 = 117, from 70 above it to 47 below.
    layout.first_card_y = layout.ring_centre.y() - (compact ? 46 : 70);
    layout.heading_y = layout.first_card_y - (compact ? 18 : 28);
    layout.card_width = std::min(180.0, 0.205 * width);
    layout.card_height = compact ? 24 : 31;
    layout.card_step = compact ? 31 : 43;

    const double chips_width = std::min(0.42 * width, 340.0);
    // Three chips share the width left by two gaps of 6: 340 gives (340 - 12) / 3, about 109 each.
    const double chip_width = (chips_width - 2 * 6) / 3;
    const double ring_bottom = layout.ring_centre.y() + layout.radius;
    // Chips follow the ring down but stop short of the bottom row. At the full limit they end at
    // height - 109, 18 above the cards; at the compact limit they end 5 above the strip.
    const double chips_top = std::min(height - (compact ? 58 : 132), ring_bottom + (compact ? 5 : 25));
    const double chips_left = layout.ring_centre.x() - chips_width / 2;
    for (int i = 0; i < 3; ++i) {
        layout.chips[static_cast<std::size_t>(i)] = QRectF(chips_left + i * (chip_width + 6), chips_top, chip_width, 23);
    }

    const double inner_width = std::max(0.0, width - 2 * margin);
    if (compact) {
        layout.bottom[0] = QRectF(margin, height - 30, inner_width, 23);
    } else {
        // Two gaps of 8 between the cards account for the 16.
        const double card_width = (inner_width - 16) / 3;
        for (int i = 0; i < 3; ++i) {
            layout.bottom[static_cast<std::size_t>(i)] = QRectF(margin + i * (card_width + 8), height - 91, card_width, 72);
        }
    }
    return layout;
}

} // namespace tsvo::ui
