/*
 * Keeps a project's events in its logs.db. write inserts one event and lets errors through, while
 * write_after_commit wraps it for callers whose own work is already done and turns errors into
 * application warnings. flush_application_buffer moves buffered application records into the same
 * table, and recent reads that table back, newest first.
 */
#include "services/project_event_log.hpp"

#include <algorithm>
#include <exception>

#include "utilities/json_writer.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/logging/startup_buffer.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* LOGS_DB = "logs.db";
const QString ROOT_LOGGER = QStringLiteral("tessivar_file_vexo");

} // namespace

// The buffer is held by plain pointer and not deleted here, so it must outlive this object; null
// selects the one from logging::startup_buffer().
ProjectEventLog::ProjectEventLog(db::ConnectionFactory connect, logging::StartupBuffer* buffer)
    : connect_(std::move(connect)), buffer_(buffer != nullptr ? buffer : &logging::startup_buffer())
{
}

void ProjectEventLog::write(const Project& project, const QString& level, const QString& module,
                            const QString& message, const std::optional<JsonObject>& context) const
{
    // A missing context is stored as "{}", which recent parses back to an empty object.
    const std::string context_json = context ? write_json(context->value(), JsonWriteOptions{}) : "{}";
    connect_.connect(project, LOGS_DB, [&](db::Connection& c) {
        c.execute("INSERT INTO events(at, level, logger, module, message, context_json) VALUES (?, ?, ?, ?, ?, ?)",
                  {utc_now(), level.toUpper(), ROOT_LOGGER, module, message, context_json});
    });
}

void ProjectEventLog::write_after_commit(const Project& project, const QString& level, const QString& module,
                                         const QString& message, const std::optional<JsonObject>& context) const
    noexcept
{
    try {
        write(project, level, module, message, context);
    } catch (const std::exception& error) {
        // One arg call with both texts fills them in a single pass, so a "%2" inside the message
        // is not replaced by the error text.
        logging::logger().warning(QStringLiteral("Event \"%1\" could not be recorded in the project event log: %2")
                                      .arg(message, QString::fromUtf8(error.what())));
    } catch (...) {
        logging::logger().warning(
            QStringLiteral("Event \"%1\" could not be recorded in the project event log.").arg(message));
    }
}

std::int64_t ProjectEventLog::flush_application_buffer(const Project& project) const
{
    std::vector<logging::BufferedRecord> records = buffer_->take_all();
    if (records.empty()) {
        return 0;
    }
    try {
        connect_.connect(project, LOGS_DB, [&](db::Connection& c) {
            for (const auto& record : records) {
                // Each record keeps its own time rather than that of the flush.
                c.execute("INSERT INTO events(at, level, logger, module, message, context_json) "
                          "VALUES (?, ?, ?, 'Application', ?, '{}')",
                          {record.at, record.level, record.logger, record.message});
            }
        });
    } catch (...) {
        // The records have already left the buffer, so a failed flush returns them to the front,
        // in order, for a later flush to retry.
        buffer_->put_back_front(std::move(records));
        throw;
    }
    return static_cast<std::int64_t>(records.size());
}

std::vector<ProjectEvent> ProjectEventLog::recent(const Project& project, std::int64_t limit) const
{
    // A limit of 0 becomes 1 and 50000 becomes 10000.
    const std::int64_t bounded = std::clamp<std::int64_t>(limit, 1, 10000);
    return connect_.connect(project, LOGS_DB, [&](db::Connection& c) {
        std::vector<ProjectEvent> events;
        for (const auto& row : c.query("SELECT id, at, level, logger, module, message, context_json FROM events "
                                       "ORDER BY id DESC LIMIT ?",
                                       {bounded})) {
            // Declared inside the loop, so a failed parse leaves this event an empty context
            // instead of the previous row's.
            JsonObject context;
            try {
                context = JsonObject::parse(row["context_json"].as_string());
            } catch (const std::exception&) {
                // A damaged context is shown as empty rather than hiding the event.
            }
            events.push_back(ProjectEvent{row["id"].as_int(), row["at"].as_text(), row["level"].as_text(),
                                          row["logger"].as_text(), row["module"].as_text(),
                                          row["message"].as_text(), context});
        }
        return events;
    });
}

} // namespace tsvo
