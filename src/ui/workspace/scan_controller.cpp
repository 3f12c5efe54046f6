#include "ui/workspace/scan_controller.hpp"

#include "application/application_container.hpp"
#include "core/text.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/workers/quiet_stop.hpp"
#include "ui/workers/scan_worker.hpp"
#include "ui/workers/worker_set.hpp"

namespace tsvo::ui {

ScanController::ScanController(ApplicationContainer& container, MainWindow& window, WorkerSet& workers)
    : container_(container), window_(window), workers_(workers)
{
    window_.set_operation(WindowOperation::scan, [this] { scan_project(); });
}

void ScanController::scan_project()
{
    const auto project = window_.require_project(QStringLiteral("scan the project"));
    if (!project || workers_.slot_busy(WorkerSlot::scan)) {
        return;
    }
    auto worker = ScanWorker::for_project(container_.modules.scanner, *project);
    ScanWorker* scan = worker.get();
    QObject::connect(scan, &ScanWorker::progress, &window_, [this](const ScanProgress& progress) {
        window_.show_status(QStringLiteral("Scanning  \u2022  %1 files  \u2022  %2")
                                .arg(format_thousands(progress.files), progress.current_path),
                            0);
    });
    const Project scanned = *project;
    workers_.start_in_slot(
        WorkerSlot::scan, std::move(worker),
        [this, scanned](const QVariant& result) {
            workers_.clear_slot(WorkerSlot::scan);
            const auto summary = result.value<ScanSummary>();
            // Another project may have been opened while the scan ran; its
            // surfaces are not this scan's to refresh.
            if (window_.project() && window_.project()->root == scanned.root) {
                window_.refresh_project_surfaces();
            }
            window_.show_status(QStringLiteral("Incremental project scan completed"), 6000);
            window_.notify(QStringLiteral("success"), QStringLiteral("Scan complete"),
                           QStringLiteral("%1 assets indexed in %2s")
                               .arg(format_thousands(summary.files), QString::number(summary.duration_seconds, 'f', 2)),
                           QStringLiteral("Scanner"));
        },
        [this](const QString& message, bool cancelled) {
            workers_.clear_slot(WorkerSlot::scan);
            if (is_quiet_stop(message, cancelled)) {
                window_.show_status(message, 5000);
            } else {
                window_.show_error(QStringLiteral("Project scan stopped safely"), message);
            }
        });
}

} // namespace tsvo::ui
