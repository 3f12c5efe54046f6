/*
 * Holds the process-wide log level and handler list, and passes records on to the handlers.
 * dispatch() works on a copy of the list taken under the mutex and calls the handlers after
 * releasing it, so a handler may itself attach or detach handlers. It does not compare the record
 * with the level; that is left to its callers.
 */
#include "utilities/logging/top_logger.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "utilities/logging/failure_report.hpp"

namespace tsvo::logging {

namespace {

struct TopLogger {
    // Kept outside the mutex so that level checks need no lock. Relaxed ordering suffices because
    // the level does not guard other data.
    std::atomic<int> level{static_cast<int>(Level::Info)};
    std::mutex mutex;
    std::vector<std::shared_ptr<LogHandler>> handlers;
};

TopLogger& top()
{
    // Never destroyed, so records logged while the process exits still
    // find a valid logger.
    static TopLogger* const instance = new TopLogger;
    return *instance;
}

void report_handler_failure(const LogRecord& record, const char* what) noexcept
{
    // Building the message allocates and may throw; the bare reason is reported in that case.
    try {
        report_logging_failure("record of " + record.logger.toStdString() + " (" +
                               level_name(record.level).toStdString() + ") was not handled: " + what);
    } catch (...) {
        report_logging_failure(what);
    }
}

} // namespace

Level top_level() noexcept
{
    return static_cast<Level>(top().level.load(std::memory_order_relaxed));
}

void set_top_level(Level level) noexcept
{
    top().level.store(static_cast<int>(level), std::memory_order_relaxed);
}

bool attach_handler(std::shared_ptr<LogHandler> handler)
{
    if (!handler) {
        return false;
    }
    std::lock_guard lock(top().mutex);
    auto& handlers = top().handlers;
    if (std::find(handlers.begin(), handlers.end(), handler) != handlers.end()) {
        return false;
    }
    handlers.push_back(std::move(handler));
    return true;
}

void detach_handler(const LogHandler* handler)
{
    std::lock_guard lock(top().mutex);
    // Compares addresses without dereferencing the argument. A dispatch() already under way holds
    // its own shared pointers, so it may still call the handler after this returns.
    std::erase_if(top().handlers, [handler](const auto& attached) { return attached.get() == handler; });
}

std::vector<std::shared_ptr<LogHandler>> attached_handlers()
{
    std::lock_guard lock(top().mutex);
    return top().handlers;
}

void dispatch(const LogRecord& record) noexcept
{
    std::vector<std::shared_ptr<LogHandler>> handlers;
    try {
        // Copying the list can throw, which must not escape a noexcept function.
        handlers = attached_handlers();
    } catch (const std::exception& error) {
        report_handler_failure(record, error.what());
        return;
    }
    for (const auto& handler : handlers) {
        try {
            handler->handle(record);
        } catch (const std::exception& error) {
            report_handler_failure(record, error.what());
        } catch (...) {
            report_handler_failure(record, "unknown failure");
        }
    }
}

} // namespace tsvo::logging
