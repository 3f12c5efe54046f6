#pragma once

#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

// A destination for records attached to the top logger. Each handler
// serialises its own work with its own lock; `handle` may throw, the
// dispatcher reports the failure and carries on.
class LogHandler {
public:
    virtual ~LogHandler() = default;
    virtual void handle(const LogRecord& record) = 0;

protected:
    LogHandler() = default;
    LogHandler(const LogHandler&) = default;
    LogHandler& operator=(const LogHandler&) = default;
};

} // namespace tsvo::logging
