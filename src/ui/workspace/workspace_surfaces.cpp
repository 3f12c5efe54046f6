/*
 * Keeps the title bar and health widget in step with the open project's metrics and saves its
 * note. Project switches and ticks both lead to refresh_metrics(), which reads in the background
 * and fills the widgets when the result arrives. Notes take the opposite route: the save runs
 * directly in the signal's handler, and the widget is marked saved only once it has succeeded.
 */
#include "ui/workspace/workspace_surfaces.hpp"

#include <QLabel>

#include "application/application_container.hpp"
#include "core/text.hpp"
#include "ui/main_window/format_bytes.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/panels/project_notes_widget.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::ui {

std::int64_t availability_percent(std::int64_t assets, std::int64_t missing)
{
    // Also keeps the division below from dividing by zero.
    if (assets <= 0) {
        return 100;
    }
    // With 40 assets and 3 missing the share is 92.5, which gives 92; with 8 and 1 missing it is
    // 87.5, which gives 88. Rounding also means that 100 does not prove that nothing is missing: 1
    // of 1000 gives 99.9 and so 100.
    return round_half_even_to_int(static_cast<double>(assets - missing) * 100.0 / static_cast<double>(assets));
}

WorkspaceSurfaces::WorkspaceSurfaces(ApplicationContainer& container, MainWindow& window)
    : container_(container), window_(window)
{
    window_.add_project_refresh([this] { refresh_metrics(); });
    window_.add_tick_refresh([this] { refresh_metrics(); });
    // Passing this as the context ends the connection when this object is destroyed; the two
    // refresh callbacks above have no such tie.
    QObject::connect(window_.notes_widget(), &ProjectNotesWidget::noteSaved, this,
                     [this](const QString& text) { save_note(text); });
}

void WorkspaceSurfaces::refresh_metrics()
{
    const auto& project = window_.project();
    if (!project) {
        return;
    }
    // Read off the interface thread: a scan may hold asset.db for seconds.
    const Project read_for = *project;
    // A local reference lets the read capture the container without capturing this. The project is
    // captured as a copy, because the window's own may be replaced while the read runs.
    ApplicationContainer& container = container_;
    metrics_read_.start<ProjectMetrics>(
        [&container, read_for] { return container.modules.project->metrics(read_for); },
        [this, read_for](const ProjectMetrics& metrics) {
            // Projects are told apart by their root folder, so a late result for project A is
            // dropped once B is open and cannot appear under B's name.
            if (!window_.project() || window_.project()->root != read_for.root) {
                return;   // another project was opened meanwhile
            }
            TitleBar* title = window_.title_bar();
            title->metric_value(0)->setText(format_thousands(metrics.assets));
            title->metric_value(1)->setText(format_thousands(metrics.folders));
            title->metric_value(2)->setText(format_bytes(metrics.bytes_total));
            title->metric_value(3)->setText(
                QString::number(availability_percent(metrics.assets, metrics.missing)) + "%");
            window_.health_widget()->set_metrics(metrics);
        },
        [this](const QString& error) {
            // The figures shown last stay in place after a failed read; only the log and the
            // status line report it.
            logging::logger("main_window").warning(QStringLiteral("Unable to refresh project metrics: %1").arg(error));
            window_.show_status(QStringLiteral("Metrics unavailable: %1").arg(error), 5000);
        });
}

void WorkspaceSurfaces::save_note(const QString& text)
{
    const auto project = window_.require_project(QStringLiteral("save a project note"));
    if (!project) {
        return;
    }
    // On the interface thread, one save after the other, so the text saved
    // last is always the one kept.
    try {
        container_.modules.project->save_note(*project, text);
    } catch (const std::exception& error) {
        window_.show_error(QStringLiteral("Project note was not saved"), QString::fromUtf8(error.what()));
        return;
    }
    // Reached only when the save did not throw; after a failure the early return leaves the note
    // unmarked.
    window_.notes_widget()->mark_saved();
    window_.show_status(QStringLiteral("Project note saved to the portable Vexo foundation"), 3500);
}

} // namespace tsvo::ui
