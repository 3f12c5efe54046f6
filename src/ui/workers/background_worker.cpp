/*
 * Runs execute() on the new thread and turns its outcome into one signal: succeeded with the
 * returned value, or, after a log entry, failed with the message and a cancelled flag.
 */
#include "ui/workers/background_worker.hpp"

#include <exception>

#include "core/errors.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo::ui {

namespace {

const logging::Logger& worker_log()
{
    static const logging::Logger log = logging::logger("workers");
    return log;
}

} // namespace

BackgroundWorker::BackgroundWorker(QString failure_log_message, QObject* parent)
    : QThread(parent), failure_log_message_(std::move(failure_log_message))
{
}

// A subclass whose execute() uses its own members must also wait in its own destructor, because
// those members are gone by the time this one runs.
BackgroundWorker::~BackgroundWorker()
{
    // Destroying a running QThread ends the program; finish first.
    wait();
}

void BackgroundWorker::run()
{
    QVariant result;
    try {
        result = execute();
    } catch (const OperationCancelled& error) {
        // A stop the operator asked for: recorded, not an error.
        worker_log().info(failure_log_message_, logging::exception_trace(error));
        Q_EMIT failed(error.message(), true);
        return;
    } catch (const std::exception& error) {
        worker_log().exception(failure_log_message_, error);
        Q_EMIT failed(QString::fromUtf8(error.what()), false);
        return;
    } catch (...) {
        worker_log().error(failure_log_message_, QStringLiteral("unknown exception"));
        Q_EMIT failed(QStringLiteral("The background operation stopped with an unknown failure."), false);
        return;
    }
    // Reached only when execute() returned, since each handler above returns.
    Q_EMIT succeeded(result);
}

} // namespace tsvo::ui
