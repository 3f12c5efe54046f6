#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/records/history_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"

namespace tsvo {

// What the time machine module offers.
class TimeMachineEngine {
public:
    virtual ~TimeMachineEngine() = default;
    virtual std::vector<TimelineCheckpoint> checkpoints(const Project& project, std::int64_t limit = 250) const = 0;
    virtual QStringList restore_to(const Project& project, const QString& operation_serial,
                                   const QString& scope = QStringLiteral("project"),
                                   const std::optional<QString>& selector = std::nullopt) const = 0;
};

// Returns the project to the state right after a checkpoint of its
// timeline, only by undoing every later reversible operation that still
// stands, newest first, each as a new recorded undo: nothing in the
// history is rewritten.
class TimeMachineService : public TimeMachineEngine {
public:
    TimeMachineService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                       std::shared_ptr<const RenameService> rename, std::shared_ptr<const ProjectEventLog> events);

    // The history's checkpoints, newest first (limit clamped to 1..10,000).
    std::vector<TimelineCheckpoint> checkpoints(const Project& project, std::int64_t limit = 250) const override;

    // Undoes, newest first and within the scope (see
    // RenameService::undo_operation), every completed, reversible, not
    // undone operation that began after the chosen completed one; returns
    // the undo serials in the order made. An operation none of whose
    // changes fall within the scope is passed over; any other failure
    // stops the restore, the undos already made staying recorded. The
    // chosen operation itself is not undone. Holds the project operation
    // lock for the whole restore.
    QStringList restore_to(const Project& project, const QString& operation_serial,
                           const QString& scope = QStringLiteral("project"),
                           const std::optional<QString>& selector = std::nullopt) const override
    {
        return restore_to(project, operation_serial, scope, selector, RenameCallbacks{});
    }
    QStringList restore_to(const Project& project, const QString& operation_serial, const QString& scope,
                           const std::optional<QString>& selector, const RenameCallbacks& callbacks) const;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const HistoryService> history_;
    std::shared_ptr<const RenameService> rename_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
