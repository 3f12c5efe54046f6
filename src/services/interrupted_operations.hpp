#pragma once

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

class HistoryService;
class ProjectEventLog;

// The error a run left "running" by a killed process is closed with.
inline constexpr const char* INTERRUPTED_MESSAGE = "Interrupted before it finished.";

// Closes what a process killed mid-operation left marked "running": every
// scan run, every history operation of a kind that takes the project
// operation lock and every recovery restore becomes "failed" at the
// current time, with INTERRUPTED_MESSAGE where the row keeps an error;
// each such history operation gets one WARNING event "Interrupted
// operation closed". Call only as the lock's outermost holder, before
// beginning the caller's own operation: nothing else that takes the lock
// can be running then, so whatever says "running" was interrupted.
void close_interrupted_operations(const Project& project, const db::ConnectionFactory& connect,
                                  const HistoryService& history, const ProjectEventLog& events);

} // namespace tsvo
