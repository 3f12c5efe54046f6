#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include <QString>

#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

inline constexpr std::string_view top_logger_name = "tessivar_file_vexo";

// A named logger of the program's hierarchy. Only a name: cheap to copy and
// to create. Records below the top logger's level are dropped; the rest go
// to the top logger's handlers. Logging never throws; failures are reported
// on standard error.
class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }

    void log(Level level, const QString& message, const QString& trace = {}) const noexcept;
    void debug(const QString& message, const QString& trace = {}) const noexcept;
    void info(const QString& message, const QString& trace = {}) const noexcept;
    void warning(const QString& message, const QString& trace = {}) const noexcept;
    void error(const QString& message, const QString& trace = {}) const noexcept;
    void critical(const QString& message, const QString& trace = {}) const noexcept;

    // ERROR with the exception's type and text as the trace.
    void exception(const QString& message, const std::exception& error) const noexcept;

private:
    QString name_;
};

// "tessivar_file_vexo", or "tessivar_file_vexo.<child>" for a child.
Logger logger(std::string_view child = {});

// The trace text of an exception: its demangled type name, ": " and what()
// (just the type when what() is empty), e.g. "std::runtime_error: disk gone".
QString exception_trace(const std::exception& error);

} // namespace tsvo::logging
