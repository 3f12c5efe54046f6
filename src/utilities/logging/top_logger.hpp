#pragma once

#include <memory>
#include <vector>

#include "utilities/logging/log_handler.hpp"
#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

// The top logger's state: its level and its handlers. Child loggers have
// neither; every record goes through here. The handler list has its own
// lock; handlers run outside it, each under its own.

Level top_level() noexcept;
void set_top_level(Level level) noexcept;

// Appends a handler; attaching the same handler twice has no effect.
// Returns whether it was added.
bool attach_handler(std::shared_ptr<LogHandler> handler);

// Removes a handler; unknown handlers are ignored.
void detach_handler(const LogHandler* handler);

// The attached handlers, in attachment order.
std::vector<std::shared_ptr<LogHandler>> attached_handlers();

// Hands the record to every attached handler. A failing handler is
// reported on standard error and the others still get the record.
void dispatch(const LogRecord& record) noexcept;

} // namespace tsvo::logging
