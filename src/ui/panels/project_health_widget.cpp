/*
 * Passes project, metrics, report and process data on to a HealthMonitor child and paints that
 * monitor's state. The widget keeps no copy: the monitor's changed signal schedules a repaint, and
 * paintEvent reads the state afresh. The layout and text queries are worked out on demand from the
 * current size and the same state.
 */
#include "ui/panels/project_health_widget.hpp"

#include <QPainter>

#include "ui/preview/health_monitor_painter.hpp"

namespace tsvo::ui {

ProjectHealthWidget::ProjectHealthWidget(QWidget* parent) : QWidget(parent), monitor_(new HealthMonitor(this))
{
    setObjectName(QStringLiteral("ProjectHealth"));
    setMinimumSize(360, 185);
    // Qt no longer erases the background before a paint, so paintEvent has to cover the whole area
    // or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    connect(monitor_, &HealthMonitor::changed, this, qOverload<>(&QWidget::update));
    monitor_->set_project(std::nullopt);
}

void ProjectHealthWidget::set_project(const std::optional<Project>& project)
{
    monitor_->set_project(project);
}

void ProjectHealthWidget::set_metrics(const ProjectMetrics& metrics)
{
    monitor_->set_metrics(metrics);
}

void ProjectHealthWidget::set_intelligence_count(std::int64_t count)
{
    monitor_->set_intelligence_count(count);
}

void ProjectHealthWidget::set_health_report(const HealthReport& report)
{
    monitor_->set_health_report(report);
}

void ProjectHealthWidget::set_process(const QString& name, const QString& state, const QString& detail,
                                      std::optional<double> progress, bool active)
{
    monitor_->set_process(name, state, detail, progress, active);
}

bool ProjectHealthWidget::uses_compact_layout() const
{
    return is_compact_monitor(height());
}

MonitorLayout ProjectHealthWidget::monitor_layout() const
{
    // The full qualification is needed because the member of the same name hides the free
    // function.
    return ::tsvo::ui::monitor_layout(QSizeF(size()));
}

MonitorTexts ProjectHealthWidget::monitor_texts() const
{
    return ::tsvo::ui::monitor_texts(monitor_->state(), uses_compact_layout());
}

void ProjectHealthWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    HealthMonitorPainter(painter, font()).paint(QRectF(rect()), monitor_->state());
}

} // namespace tsvo::ui
