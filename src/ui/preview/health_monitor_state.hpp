#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/records/project_records.hpp"

namespace tsvo::ui {

// What the project health monitor shows: the open project's figures and the
// process currently reported by the workspace pages.
struct MonitorState {
    std::optional<Project> project{};
    ProjectMetrics metrics{};
    std::int64_t classified = 0;
    std::int64_t changed = 0;
    std::int64_t healthy_databases = 0;
    std::int64_t total_databases = 7;
    // False until a health verification has reported; before that every
    // database counts as healthy.
    bool health_reported = false;
    QString process_name = QStringLiteral("PROJECT READY");
    QString process_state = QStringLiteral("CONNECTED");
    QString process_detail = QStringLiteral("Waiting for a production workflow");
    // A fraction 0..1, or nothing when the work's extent is unknown.
    std::optional<double> progress = 1.0;
    bool active = false;
    // Angle of the activity animation, in degrees.
    double phase = 0.0;

    bool operator==(const MonitorState&) const = default;
};

} // namespace tsvo::ui
