#pragma once

#include <QString>

#include "ui/preview/health_monitor_state.hpp"

namespace tsvo::ui {

// The monitor's percentages (whole numbers, halves to even) and the ring
// colour and label they lead to.
struct HealthFigures {
    int availability = 0;
    int intelligence = 0;
    int database_share = 0;
    int index_status = 0;
    int health = 0;
    QString colour{};
    QString label{};
    // The "Databases" card: "healthy / total".
    QString databases{};

    bool operator==(const HealthFigures&) const = default;
};

inline constexpr int HEALTHY_THRESHOLD = 90;
inline constexpr int STABLE_THRESHOLD = 70;
inline constexpr int ATTENTION_THRESHOLD = 45;

HealthFigures health_figures(const MonitorState& state);

// Colour and label of a health value with a project open.
QString health_colour(int health);
QString health_label(int health);

} // namespace tsvo::ui
