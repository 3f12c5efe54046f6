/*
 * Runs one stored callable on the worker thread and rejects an empty one at construction.
 */
#include "ui/workers/function_worker.hpp"

#include <stdexcept>

namespace tsvo::ui {

FunctionWorker::FunctionWorker(Job job, QObject* parent)
    : BackgroundWorker(QStringLiteral("Background operation failed"), parent), job_(std::move(job))
{
    if (!job_) {
        throw std::invalid_argument("FunctionWorker needs a function");
    }
}

FunctionWorker::~FunctionWorker()
{
    // job_ must outlive the thread that is calling it.
    wait();
}

QVariant FunctionWorker::execute()
{
    return job_();
}

} // namespace tsvo::ui
