/*
 * Maps severities to the fixed words that appear in log text.
 */
#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

QString level_name(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("DEBUG");
    case Level::Info:
        return QStringLiteral("INFO");
    case Level::Warning:
        return QStringLiteral("WARNING");
    case Level::Error:
        return QStringLiteral("ERROR");
    case Level::Critical:
        return QStringLiteral("CRITICAL");
    }
    // A number cast to Level that matches no enumerator lands here: 25 gives "Level 25".
    return QStringLiteral("Level %1").arg(static_cast<int>(level));
}

} // namespace tsvo::logging
