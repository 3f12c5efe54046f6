/*
 * Keeps one MonitorState up to date and announces each change, so that listeners can read state()
 * again. A setter finishes writing its part of the state before it emits changed(). set_project()
 * replaces everything except the animation phase, so metrics, counts, reports and process details
 * for a project have to be set after it.
 */
#include "ui/preview/health_monitor.hpp"

#include <algorithm>
#include <cmath>

namespace tsvo::ui {

HealthMonitor::HealthMonitor(QObject* parent) : QObject(parent)
{
    timer_.setInterval(TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &HealthMonitor::tick);
    // Runs for the whole life of the object; tick() itself returns early while nothing is active,
    // so no setter has to start or stop the timer.
    timer_.start();
}

void HealthMonitor::set_project(const std::optional<Project>& project)
{
    // Carried over the reset so that the animation angle does not jump when the project changes.
    const double phase = state_.phase;
    state_ = MonitorState{};
    state_.phase = phase;
    state_.project = project;
    if (project) {
        state_.process_name = QStringLiteral("PROJECT VEXO");
        state_.process_state = QStringLiteral("CONNECTED");
        state_.process_detail = QStringLiteral("Portable project intelligence is online");
        state_.progress = 1.0;
    } else {
        state_.process_name = QStringLiteral("NO PROJECT");
        state_.process_state = QStringLiteral("OFFLINE");
        state_.process_detail = QStringLiteral("Create or open a Project Vexo foundation");
        state_.progress = 0.0;
    }
    Q_EMIT changed();
}

void HealthMonitor::set_metrics(const ProjectMetrics& metrics)
{
    state_.metrics = metrics;
    Q_EMIT changed();
}

void HealthMonitor::set_intelligence_count(std::int64_t count)
{
    state_.classified = std::max<std::int64_t>(0, count);
    Q_EMIT changed();
}

void HealthMonitor::set_health_report(const HealthReport& report)
{
    state_.changed = report.changed_assets;
    // Kept at 1 or more because the total is used as a divisor. An empty report thus reads as 0
    // healthy of 1.
    state_.total_databases = std::max<std::int64_t>(1, static_cast<std::int64_t>(report.database_results.size()));
    state_.healthy_databases = std::count_if(report.database_results.begin(), report.database_results.end(),
                                             [](const auto& entry) {
                                                 return entry.second.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;
                                             });
    state_.health_reported = true;
    Q_EMIT changed();
}

void HealthMonitor::set_process(const QString& name, const QString& state, const QString& detail,
                                std::optional<double> progress, bool active)
{
    state_.process_name = name.toUpper();
    state_.process_state = state.toUpper();
    state_.process_detail = detail;
    // NaN would pass through std::clamp unchanged, so it is sorted out first. Infinite values also
    // end up as indeterminate and not as 1.
    if (progress && std::isfinite(*progress)) {
        state_.progress = std::clamp(*progress, 0.0, 1.0);
    } else {
        state_.progress.reset();
    }
    state_.active = active;
    Q_EMIT changed();
}

void HealthMonitor::tick()
{
    if (!state_.active) {
        return;
    }
    // Wraps at a full turn: 356 + 4 gives 0. One turn takes 90 ticks, about 6.3 seconds.
    state_.phase = std::fmod(state_.phase + DEGREES_PER_TICK, 360.0);
    Q_EMIT changed();
}

} // namespace tsvo::ui
