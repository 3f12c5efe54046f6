#pragma once

#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"
#include "ui/preview/health_monitor_state.hpp"

namespace tsvo::ui {

// Holds the project health state and its activity animation. Every setter
// emits changed(); the 70 ms timer turns the animation 4° and emits
// changed() only while a process is active.
class HealthMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr int TICK_MS = 70;
    static constexpr double DEGREES_PER_TICK = 4.0;

    explicit HealthMonitor(QObject* parent = nullptr);

    const MonitorState& state() const { return state_; }

    // Resets metrics, counts and the health report; the process becomes
    // inactive with progress 1 (0 without a project).
    void set_project(const std::optional<Project>& project);
    void set_metrics(const ProjectMetrics& metrics);
    void set_intelligence_count(std::int64_t count);
    void set_health_report(const HealthReport& report);
    // Name and state are kept upper-cased; progress is clamped to 0..1,
    // nothing meaning indeterminate.
    void set_process(const QString& name, const QString& state, const QString& detail,
                     std::optional<double> progress = std::nullopt, bool active = false);

    // One animation step, as the timer does it.
    void tick();

Q_SIGNALS:
    void changed();

private:
    MonitorState state_;
    QTimer timer_;
};

} // namespace tsvo::ui
