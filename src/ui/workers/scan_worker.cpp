/*
 * Runs a stored scan, forwards each progress record as a signal and returns the summary inside a
 * QVariant.
 */
#include "ui/workers/scan_worker.hpp"

#include <stdexcept>

namespace tsvo::ui {

ScanWorker::ScanWorker(Job job, QObject* parent)
    : ControllableWorker(QStringLiteral("Project scan failed"), parent), job_(std::move(job))
{
    if (!job_) {
        throw std::invalid_argument("ScanWorker needs a scan function");
    }
    // Queued connections copy signal arguments through the meta-type system, so the types are
    // registered before a scan can start.
    qRegisterMetaType<ScanProgress>();
    qRegisterMetaType<ScanSummary>();
}

ScanWorker::~ScanWorker()
{
    wait();
}

QVariant ScanWorker::execute()
{
    const ScanProgressCallback report = [this](const ScanProgress& current) { Q_EMIT progress(current); };
    return QVariant::fromValue(job_(report, cancel_query(), pause_point()));
}

} // namespace tsvo::ui
