/*
 * Rolls a project back to a chosen history checkpoint by running a series of undos through the
 * rename service. The restore takes the project lock, settles interrupted work, reads the list of
 * later operations from history.db, undoes them one by one, and then logs a single event. Listing
 * checkpoints is passed straight to the history service.
 */
#include "services/time_machine_service.hpp"

#include "core/errors.hpp"
#include "services/rename/execution_support.hpp"
#include "services/rename/rollback_scope.hpp"

namespace tsvo {

TimeMachineService::TimeMachineService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                                       std::shared_ptr<const RenameService> rename,
                                       std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), history_(std::move(history)), rename_(std::move(rename)),
      events_(std::move(events))
{
}

std::vector<TimelineCheckpoint> TimeMachineService::checkpoints(const Project& project, std::int64_t limit) const
{
    return history_->checkpoints(project, limit);
}

QStringList TimeMachineService::restore_to(const Project& project, const QString& operation_serial,
                                           const QString& scope, const std::optional<QString>& selector,
                                           const RenameCallbacks& callbacks) const
{
    // One lock for the whole restore: every undo below nests inside it, so
    // no other writer gets between two of them.
    const auto lock = rename::execution_lock(project, connect_, callbacks.cancel);
    // Must come before the query below, which selects by status and so has to see the history as
    // settling leaves it.
    rename_->settle_interrupted(project, lock.outermost());
    // The list is complete before the first undo runs, so operations recorded by the undos
    // themselves cannot enter it.
    const QStringList later = connect_.connect(project, "history.db", [&](db::Connection& c) {
        const auto chosen =
            c.query_one("SELECT id FROM operations WHERE serial = ? AND status = 'completed'", {operation_serial});
        if (!chosen) {
            throw UnsafeFileOperationError("The selected Time Machine checkpoint is unavailable.");
        }
        QStringList serials;
        // Order follows the row id, not a time. With checkpoint id 5 and later rows 6, 7 and 8,
        // where 7 has undone_by set, the result is 8, then 6.
        for (const auto& row : c.query("SELECT serial FROM operations WHERE id > ? AND status = 'completed' AND "
                                       "reversible = 1 AND (undone_by IS NULL OR undone_by = '') ORDER BY id DESC",
                                       {(*chosen)["id"].as_int()})) {
            serials.append(row["serial"].as_text());
        }
        return serials;
    });

    QStringList undone;
    for (const QString& serial : later) {
        try {
            undone.append(rename_->undo_operation(project, serial, scope, selector, callbacks));
        } catch (const rename::NoMatchingChangesError&) {
            // None of its changes fall within the scope.
        }
    }

    // Built explicitly as an array, so a restore that undid nothing logs [] and not null.
    nlohmann::ordered_json undos = nlohmann::ordered_json::array();
    for (const QString& serial : undone) {
        undos.push_back(serial.toStdString());
    }
    // Reached only when no undo failed with another error; an absent selector is logged as an
    // empty string.
    events_->write_after_commit(project, "INFO", "Time Machine", "Project state restored to checkpoint",
                                JsonObject{{"checkpoint", operation_serial.toStdString()},
                                           {"scope", scope.toStdString()},
                                           {"selector", selector.value_or(QString()).toStdString()},
                                           {"undo_operations", undos}});
    return undone;
}

} // namespace tsvo
