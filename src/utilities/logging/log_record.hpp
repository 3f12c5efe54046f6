#pragma once

#include <chrono>

#include <QString>

namespace tsvo::logging {

// Severity of a record; the numbers order the levels.
enum class Level : int { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR" or "CRITICAL".
QString level_name(Level level);

// One record as a logger produces it.
struct LogRecord {
    std::chrono::system_clock::time_point time{};
    Level level = Level::Info;
    QString logger;
    QString message;
    QString trace;  // text of an exception, empty when none
};

// One record as the start-up buffer keeps it, every field as text. The
// message carries the trace, when there is one, on further lines.
struct BufferedRecord {
    QString at;
    QString level;
    QString logger;
    QString message;

    bool operator==(const BufferedRecord&) const = default;
};

} // namespace tsvo::logging
