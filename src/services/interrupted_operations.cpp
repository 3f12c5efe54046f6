/*
 * Turns leftover "running" rows into failures: first scan runs, then recovery operations, then the
 * project's history, where each closed operation also gets a warning event. Rows are chosen by
 * status alone, which cannot tell a live run from a dead one, so the code relies on its caller
 * already holding the project operation lock.
 */
#include "services/interrupted_operations.hpp"

#include "database/project_operation_lock.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "utilities/time.hpp"

namespace tsvo {

void close_interrupted_operations(const Project& project, const db::ConnectionFactory& connect,
                                  const HistoryService& history, const ProjectEventLog& events)
{
    const QString error = QString::fromUtf8(INTERRUPTED_MESSAGE);
    connect.connect(project, "asset.db", [&](db::Connection& c) {
        c.execute("UPDATE scan_runs SET status = 'failed', completed_at = ?, error = ? WHERE status = 'running'",
                  {utc_now(), error});
    });
    // Restores take the lock too; discovery scans do not, so a running one
    // may be alive and is left alone.
    connect.connect(project, "recovery.db", [&](db::Connection& c) {
        c.execute("UPDATE recovery_operations SET status = 'failed', completed_at = ? WHERE status = 'running'",
                  {utc_now()});
    });
    for (const OperationRecord& operation : history.running(project)) {
        if (!db::operation_kind_takes_lock(operation.kind.toStdString())) {
            continue;
        }
        // Closed before the event is written: write_after_commit swallows its own failures, so a
        // log that cannot be written neither blocks the closing nor stops the loop.
        history.fail(project, operation.serial, error);
        events.write_after_commit(project, QStringLiteral("WARNING"), QStringLiteral("Project Vexo"),
                                  QStringLiteral("Interrupted operation closed"),
                                  JsonObject{{"serial", operation.serial.toStdString()},
                                             {"kind", operation.kind.toStdString()}});
    }
}

} // namespace tsvo
