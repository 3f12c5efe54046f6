/*
 * Turns calls on a named logger into records for the shared dispatcher. The level methods and
 * exception() all end in log(), which filters by the top logger's level, stamps the time and calls
 * dispatch(). What is thrown on that path is caught there and passed to report_logging_failure, so
 * it does not reach the code that logs. A logger holds just its name; level and handlers belong to
 * the top logger.
 */
#include "utilities/logging/logger.hpp"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include "utilities/logging/failure_report.hpp"
#include "utilities/logging/top_logger.hpp"

namespace tsvo::logging {

void Logger::log(Level level, const QString& message, const QString& trace) const noexcept
{
    // A level equal to the top one passes: at INFO (20), DEBUG (10) is dropped and INFO kept.
    // Returning here also saves building the record.
    if (static_cast<int>(level) < static_cast<int>(top_level())) {
        return;
    }
    try {
        dispatch(LogRecord{std::chrono::system_clock::now(), level, name_, message, trace});
    } catch (const std::exception& error) {
        report_logging_failure(std::string("a record could not be created: ") + error.what());
    } catch (...) {
        report_logging_failure("a record could not be created");
    }
}

void Logger::debug(const QString& message, const QString& trace) const noexcept
{
    log(Level::Debug, message, trace);
}

void Logger::info(const QString& message, const QString& trace) const noexcept
{
    log(Level::Info, message, trace);
}

void Logger::warning(const QString& message, const QString& trace) const noexcept
{
    log(Level::Warning, message, trace);
}

void Logger::error(const QString& message, const QString& trace) const noexcept
{
    log(Level::Error, message, trace);
}

void Logger::critical(const QString& message, const QString& trace) const noexcept
{
    log(Level::Critical, message, trace);
}

void Logger::exception(const QString& message, const std::exception& error) const noexcept
{
    QString trace;
    try {
        trace = exception_trace(error);
    } catch (...) {
        // Failing to describe the exception must not lose the message, so a placeholder becomes
        // the trace.
        trace = QStringLiteral("(exception text unavailable)");
    }
    log(Level::Error, message, trace);
}

Logger logger(std::string_view child)
{
    QString name = QString::fromUtf8(top_logger_name.data(), static_cast<qsizetype>(top_logger_name.size()));
    if (!child.empty()) {
        name += QLatin1Char('.') + QString::fromUtf8(child.data(), static_cast<qsizetype>(child.size()));
    }
    return Logger(std::move(name));
}

QString exception_trace(const std::exception& error)
{
    // std::exception is polymorphic, so typeid on the reference gives the type of the object
    // actually thrown, not the base.
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString text = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
    const char* what = error.what();
    if (what != nullptr && *what != '\0') {
        text += QStringLiteral(": ") + QString::fromUtf8(what);
    }
    return text;
}

} // namespace tsvo::logging
