/*
 * Reduces a monitor state to whole percentages and the health value, colour and label drawn from
 * them. Availability and database share are worked out first because health is a weighted blend of
 * the two, less a penalty for changed assets. The result depends on the given state alone, so
 * equal states give equal figures.
 */
#include "ui/preview/health_figures.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::ui {

namespace {

int rounded_percent(double value)
{
    return static_cast<int>(round_half_even(value));
}

} // namespace

// Tests run from the highest threshold down and include it, so 90 is still in the top band and 89
// falls to the next. health_label() uses the same limits; change both together or colour and label
// disagree.
QString health_colour(int health)
{
    if (health >= HEALTHY_THRESHOLD) {
        return QStringLiteral("#4DE18A");
    }
    if (health >= STABLE_THRESHOLD) {
        return QStringLiteral("#32DCC5");
    }
    if (health >= ATTENTION_THRESHOLD) {
        return QStringLiteral("#D3A75A");
    }
    return QStringLiteral("#D96570");
}

QString health_label(int health)
{
    if (health >= HEALTHY_THRESHOLD) {
        return QStringLiteral("HEALTHY");
    }
    if (health >= STABLE_THRESHOLD) {
        return QStringLiteral("STABLE");
    }
    if (health >= ATTENTION_THRESHOLD) {
        return QStringLiteral("ATTENTION");
    }
    return QStringLiteral("AT RISK");
}

HealthFigures health_figures(const MonitorState& state)
{
    HealthFigures figures;
    const bool open = state.project.has_value();
    const std::int64_t assets = state.metrics.assets;
    // At least 1, because it is a divisor below; zero databases are therefore shown as a total of
    // 1.
    const std::int64_t total = std::max<std::int64_t>(1, state.total_databases);

    if (open) {
        // A project without assets has none missing and counts as fully available. The clamp
        // covers a missing count above the asset count.
        figures.availability =
            assets == 0 ? 100
                        : std::clamp(rounded_percent(static_cast<double>(assets - state.metrics.missing) / assets * 100.0),
                                     0, 100);
    }
    if (assets > 0) {
        figures.intelligence =
            std::min(100, rounded_percent(static_cast<double>(state.classified) / assets * 100.0));
    }
    // Before any health report the databases count as healthy; after one
    // the share is what the report found, however low.
    const std::int64_t healthy = state.health_reported ? state.healthy_databases : total;
    figures.database_share = rounded_percent(static_cast<double>(healthy) / total * 100.0);

    if (open) {
        // Availability 90 and share 50 give 64.8 + 14 = 78.8, rounded to 79; with 4 changed assets
        // the penalty is 8 and health is 71, in the stable band.
        const int blended = rounded_percent(figures.availability * 0.72 + figures.database_share * 0.28);
        // Two points for each changed asset, capped at 25 from the thirteenth on; a negative count
        // costs nothing.
        const auto penalty = static_cast<int>(std::min<std::int64_t>(25, 2 * std::max<std::int64_t>(0, state.changed)));
        figures.health = std::clamp(blended - penalty, 0, 100);
        figures.colour = health_colour(figures.health);
        figures.label = health_label(figures.health);
    } else {
        figures.colour = QStringLiteral("#596063");
        figures.label = QStringLiteral("OFFLINE");
    }

    const bool scanned = state.metrics.last_scan_at.has_value() && !state.metrics.last_scan_at->isEmpty();
    figures.index_status = open && scanned ? 100 : 0;

    // With no project open the text shows 0 healthy, although database_share keeps its computed
    // value.
    const std::int64_t shown_healthy = open ? healthy : 0;
    figures.databases = format_thousands(shown_healthy) + QStringLiteral(" / ") + format_thousands(total);
    return figures;
}

} // namespace tsvo::ui
