#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "core/json_object.hpp"
#include "core/records/event_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

namespace logging {
class StartupBuffer;
}

// The project's own event log: the events table of its logs.db, which
// travels with the project folder.
class ProjectEventLog {
public:
    // buffer: where application records wait for a project; the process-wide
    // start-up buffer unless a test passes its own.
    explicit ProjectEventLog(db::ConnectionFactory connect, logging::StartupBuffer* buffer = nullptr);

    // Inserts one event row. Failures reach the caller.
    void write(const Project& project, const QString& level, const QString& module, const QString& message,
               const std::optional<JsonObject>& context = std::nullopt) const;

    // For events written after an engine's work has committed: the work is
    // done whatever happens here, so a failure to record the event is logged
    // as a warning in the application log instead of reaching the caller.
    void write_after_commit(const Project& project, const QString& level, const QString& module,
                            const QString& message, const std::optional<JsonObject>& context = std::nullopt) const
        noexcept;

    // Moves every buffered application record into the project's event log,
    // in the order they were logged. On failure the records go back to the
    // front of the buffer and the failure reaches the caller.
    std::int64_t flush_application_buffer(const Project& project) const;

    // The newest events first; limit clamped to 1..10000.
    std::vector<ProjectEvent> recent(const Project& project, std::int64_t limit = 50) const;

private:
    db::ConnectionFactory connect_;
    logging::StartupBuffer* buffer_;
};

} // namespace tsvo
