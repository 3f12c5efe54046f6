#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"
#include "ui/preview/health_monitor.hpp"
#include "ui/preview/health_monitor_layout.hpp"

namespace tsvo::ui {

// The always-visible project health monitor of the module workspace. It
// paints nothing but the monitor, over its whole area; every setter repaints.
class ProjectHealthWidget : public QWidget {
    Q_OBJECT

public:
    explicit ProjectHealthWidget(QWidget* parent = nullptr);

    void set_project(const std::optional<Project>& project);
    void set_metrics(const ProjectMetrics& metrics);
    void set_intelligence_count(std::int64_t count);
    void set_health_report(const HealthReport& report);
    void set_process(const QString& name, const QString& state, const QString& detail,
                     std::optional<double> progress = std::nullopt, bool active = false);

    const MonitorState& monitor_state() const { return monitor_->state(); }
    HealthMonitor* monitor() const { return monitor_; }
    // Layout and texts for the current size, as the next paint draws them.
    bool uses_compact_layout() const;
    MonitorLayout monitor_layout() const;
    MonitorTexts monitor_texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HealthMonitor* monitor_;
};

} // namespace tsvo::ui
