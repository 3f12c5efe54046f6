/*
 * Hands the stored job three callables tied to this worker, which report progress as a signal and
 * read the shared pause and cancel flags.
 */
#include "ui/workers/controlled_worker.hpp"

#include <stdexcept>

namespace tsvo::ui {

ControlledWorker::ControlledWorker(Job job, QObject* parent)
    : ControlledWorker(std::move(job), QStringLiteral("Controlled background operation failed"), parent)
{
}

ControlledWorker::ControlledWorker(Job job, QString failure_log_message, QObject* parent)
    : ControllableWorker(std::move(failure_log_message), parent), job_(std::move(job))
{
    if (!job_) {
        throw std::invalid_argument("ControlledWorker needs a function");
    }
}

ControlledWorker::~ControlledWorker()
{
    // Must finish here, since the running job uses job_, which is destroyed before the base
    // destructor waits.
    wait();
}

QVariant ControlledWorker::execute()
{
    const ProgressReport report = [this](std::int64_t current, std::int64_t total, const QString& path) {
        Q_EMIT progress(current, total, path);
    };
    return job_(report, cancel_query(), pause_point());
}

} // namespace tsvo::ui
