/*
 * Runs the project scan on the worker set's scan slot and mirrors its course in the status line,
 * the preview panel and the health widget. scan_project() sets the starting state, connects the
 * progress signal and hands the worker over. After that, progress updates arrive until one of two
 * callbacks ends the scan. Both callbacks free the slot, put the health widget into a final state
 * and refresh the surfaces of the open project.
 */
#include "ui/workspace/scan_controller.hpp"

#include <QLabel>

#include "application/application_container.hpp"
#include "core/text.hpp"
#include "ui/main_window/format_bytes.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/workers/quiet_stop.hpp"
#include "ui/workers/scan_worker.hpp"
#include "ui/workers/worker_set.hpp"

namespace tsvo::ui {

namespace {

const QString SCANNER_PROCESS = QStringLiteral("Smart Scanner");

// "{files} assets  •  {folders} folders  •  {size}": the first line of the
// scan's current-asset text.
QString scan_totals(const ScanProgress& progress)
{
    // The three values go into one arg() call, which replaces all the markers in a single pass, so
    // text from one value is not searched for the next marker.
    return QStringLiteral("%1 assets  \u2022  %2 folders  \u2022  %3")
        .arg(format_thousands(progress.files), format_thousands(progress.folders), format_bytes(progress.bytes_total));
}

} // namespace

ScanController::ScanController(ApplicationContainer& container, MainWindow& window, WorkerSet& workers)
    : container_(container), window_(window), workers_(workers)
{
    // The window stores this handler, which captures the controller, so the controller must
    // outlive the window's use of the scan operation.
    window_.set_operation(WindowOperation::scan, [this] { scan_project(); });
}

void ScanController::scan_project()
{
    const auto project = window_.require_project(QStringLiteral("scan"));
    // A busy slot makes a second request end here without a message, which keeps two scans from
    // running through this controller at once.
    if (!project || workers_.slot_busy(WorkerSlot::scan)) {
        return;
    }
    auto worker = ScanWorker::for_project(container_.modules.scanner, *project);
    // The raw pointer is needed for the connection below; ownership moves to the worker set in
    // start_in_slot(), after which the local worker is empty. Connecting before that call means no
    // early progress signal is missed.
    ScanWorker* scan = worker.get();
    // The shared surfaces follow the scan whichever page is shown.
    window_.health_widget()->set_process(SCANNER_PROCESS, QStringLiteral("Scanning"),
                                         QStringLiteral("Reading project storage and comparing folder signatures"),
                                         std::nullopt, true);
    // With window_ as the context object, Qt runs the lambda on the window's thread even when the
    // signal is emitted on another one, so it may touch widgets.
    QObject::connect(scan, &ScanWorker::progress, &window_, [this](const ScanProgress& progress) {
        window_.show_status(QStringLiteral("Scanning  \u2022  %1 files  \u2022  %2")
                                .arg(format_thousands(progress.files), progress.current_path),
                            0);
        window_.preview_panel()->status_label()->setText(
            QStringLiteral("SCANNING  \u2022  %1 ASSETS").arg(format_thousands(progress.files)));
        // The fraction stays empty while the scan runs, since only running counts are shown; the
        // end callbacks pass 1.0 for a finished scan and 0.0 for a stopped one.
        window_.health_widget()->set_process(SCANNER_PROCESS, QStringLiteral("Scanning"), scan_totals(progress),
                                             std::nullopt, true);
    });
    workers_.start_in_slot(
        WorkerSlot::scan, std::move(worker),
        [this](const QVariant& result) {
            // Both end callbacks release the slot first, because slot_busy() is what decides
            // whether scan_project() may start again.
            workers_.clear_slot(WorkerSlot::scan);
            const auto summary = result.value<ScanSummary>();
            // Formatted once so that the health widget and the notification show the same figure;
            // 3.456 seconds becomes "3.46".
            const QString seconds = QString::number(summary.duration_seconds, 'f', 2);
            window_.health_widget()->set_process(SCANNER_PROCESS, QStringLiteral("Index Current"),
                                                 QStringLiteral("%1 assets indexed in %2s  \u2022  %3 missing")
                                                     .arg(format_thousands(summary.files), seconds,
                                                          format_thousands(summary.missing)),
                                                 1.0, false);
            // The open project's surfaces, which also puts the preview status
            // back from "SCANNING"; it may be another project than the one
            // scanned, opened while the scan ran.
            window_.refresh_project_surfaces();
            window_.show_status(QStringLiteral("Incremental project scan completed"), 6000);
            window_.notify(QStringLiteral("success"), QStringLiteral("Scan complete"),
                           QStringLiteral("%1 assets indexed in %2s").arg(format_thousands(summary.files), seconds),
                           QStringLiteral("Scanner"));
        },
        [this](const QString& message, bool cancelled) {
            workers_.clear_slot(WorkerSlot::scan);
            window_.health_widget()->set_process(SCANNER_PROCESS, QStringLiteral("Stopped"), message, 0.0, false);
            // Needed after a stop as well, or the preview status would keep its last "SCANNING"
            // text.
            window_.refresh_project_surfaces();
            // A quiet stop gets a passing status message; other failures are raised as an error.
            // The health widget shows the message in both cases.
            if (is_quiet_stop(message, cancelled)) {
                window_.show_status(message, 5000);
            } else {
                window_.show_error(QStringLiteral("Project scan stopped safely"), message);
            }
        });
}

} // namespace tsvo::ui
