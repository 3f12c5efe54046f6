#include "ui/workspace/workspace_surfaces.hpp"

#include <QLabel>
#include <QTimer>

#include "application/application_container.hpp"
#include "core/text.hpp"
#include "ui/main_window/format_bytes.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/panels/project_notes_widget.hpp"
#include "ui/workers/worker_set.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::ui {

std::int64_t availability_percent(std::int64_t assets, std::int64_t missing)
{
    if (assets <= 0) {
        return 100;
    }
    return round_half_even_to_int(static_cast<double>(assets - missing) * 100.0 / static_cast<double>(assets));
}

WorkspaceSurfaces::WorkspaceSurfaces(ApplicationContainer& container, MainWindow& window, WorkerSet& workers)
    : container_(container), window_(window), workers_(workers)
{
    QObject::connect(window_.refresh_timer(), &QTimer::timeout, this, [this] { refresh_metrics(); });
    QObject::connect(window_.notes_widget(), &ProjectNotesWidget::noteSaved, this,
                     [this](const QString& text) { save_note(text); });
}

void WorkspaceSurfaces::refresh_metrics()
{
    const auto& project = window_.project();
    if (!project || window_.project_loading()) {
        return;
    }
    try {
        const ProjectMetrics metrics = container_.modules.project->metrics(*project);
        TitleBar* title = window_.title_bar();
        title->metric_value(0)->setText(format_thousands(metrics.assets));
        title->metric_value(1)->setText(format_thousands(metrics.folders));
        title->metric_value(2)->setText(format_bytes(metrics.bytes_total));
        title->metric_value(3)->setText(QString::number(availability_percent(metrics.assets, metrics.missing)) + "%");
        window_.health_widget()->set_metrics(metrics);
    } catch (const std::exception& error) {
        logging::logger("main_window").exception(QStringLiteral("Unable to refresh project metrics"), error);
        window_.show_status(QStringLiteral("Metrics unavailable: %1").arg(QString::fromUtf8(error.what())), 5000);
    }
}

void WorkspaceSurfaces::save_note(const QString& text)
{
    const auto project = window_.require_project(QStringLiteral("save a project note"));
    if (!project) {
        return;
    }
    const Project target = *project;
    workers_.start_function(
        [this, target, text] {
            container_.modules.project->save_note(target, text);
            return QVariant();
        },
        [this](const QVariant&) {
            window_.notes_widget()->mark_saved();
            window_.show_status(QStringLiteral("Project note saved to the portable Vexo foundation"), 3500);
        },
        [this](const QString& message, bool) { window_.show_error(QStringLiteral("Project note was not saved"), message); });
}

} // namespace tsvo::ui
