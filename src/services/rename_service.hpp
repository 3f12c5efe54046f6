#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/ordered_map.hpp"
#include "core/records/history_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/asset_groups.hpp"
#include "services/serial_service.hpp"

namespace tsvo {

// What the rename module offers the workspace. Sources are files and
// folders inside the project; an empty list stands for every present
// indexed asset.
class RenameVexoService {
public:
    virtual ~RenameVexoService() = default;
    virtual RenameBatchPreview preview_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                                             const RenamePattern& pattern) const = 0;
    virtual void save_pattern(const Project& project, const QString& name, const RenamePattern& pattern) const = 0;
    virtual OrderedMap<RenamePattern> patterns(const Project& project) const = 0;
    virtual QString rename(const Project& project, const std::filesystem::path& source,
                           const QString& new_name) const = 0;
    virtual QString execute_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                                  const RenamePattern& pattern, const QString& conflict_policy = QStringLiteral("cancel"),
                                  const QString& reason = QStringLiteral("Intelligent grouped rename")) const = 0;
};

// What the undo module offers: the reversal of recorded renames and their
// reapplication.
class UndoVexoService {
public:
    virtual ~UndoVexoService() = default;
    virtual QString undo_latest(const Project& project) const = 0;
    virtual QString redo_latest(const Project& project) const = 0;
    virtual QString undo_operation(const Project& project, const QString& serial,
                                   const QString& scope = QStringLiteral("project"),
                                   const std::optional<QString>& selector = std::nullopt) const = 0;
};

// What a caller may follow and stop of a running rename; absent by default.
struct RenameCallbacks {
    // Asked at every file boundary; true stops and rolls the run back.
    std::function<bool()> cancel;
    // The phase, files done in it and its total.
    std::function<void(const QString& phase, std::size_t done, std::size_t total)> progress;
};

// Gives production files identity names from a pattern and a persistent
// serial without letting related files drift apart: a clip and its
// sidecars form one group, every group gets one serial and all members
// take the same base name with their own extensions. Holds no state
// between calls; every database access opens its own connection.
class RenameService : public RenameVexoService, public UndoVexoService {
public:
    RenameService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                  std::shared_ptr<const SerialService> serials, std::shared_ptr<const ProjectEventLog> events);

    // The groups of the sources (see RenameVexoService), ordered by group
    // id, members by extension; every member is remembered in the
    // project's relationship table. Fails with "Asset is missing: {name}"
    // for a file that is not an existing regular file, and with the
    // project-path messages for a source outside the project or in .tsvo.
    std::vector<rename::AssetGroup> detect_groups(const Project& project,
                                                  const std::vector<std::filesystem::path>& sources) const;
    // The same as a map from group id to the members' project-relative paths.
    OrderedMap<QStringList> detect_asset_groups(const Project& project,
                                                const std::vector<std::filesystem::path>& sources = {}) const;

    // Every planned name with its warnings and conflicts, numbered with the
    // serials a reservation of the pattern's scope would take now. Reserves
    // nothing and renames nothing.
    RenameBatchPreview preview_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                                     const RenamePattern& pattern) const override;

    // Saves the pattern under its trimmed name, replacing one of that name
    // (which keeps its creation time). An empty name is refused.
    void save_pattern(const Project& project, const QString& name, const RenamePattern& pattern) const override;
    // The saved patterns by name, ASCII letters compared without case;
    // rows that do not hold a pattern are left out.
    OrderedMap<RenamePattern> patterns(const Project& project) const override;

    // Applies the grouped rename of the sources (see preview_batch) with
    // freshly reserved serials under the conflict policy ("cancel", "skip",
    // "overwrite", "rename automatically"), every file verified and moved
    // in two phases with a complete rollback, and records it as one
    // reversible operation; returns its serial.
    QString execute_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                          const RenamePattern& pattern, const QString& conflict_policy = QStringLiteral("cancel"),
                          const QString& reason = QStringLiteral("Intelligent grouped rename")) const override
    {
        return execute_batch(project, sources, pattern, conflict_policy, reason, RenameCallbacks{});
    }
    QString execute_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                          const RenamePattern& pattern, const QString& conflict_policy, const QString& reason,
                          const RenameCallbacks& callbacks) const;

    // Renames one file within its folder, verified, and records it as a
    // reversible operation; returns the operation serial. Refused before
    // anything is recorded: a source outside the project or in .tsvo, a
    // link or anything but a regular file, an invalid or unchanged name, a
    // name already in use.
    QString rename(const Project& project, const std::filesystem::path& source, const QString& new_name) const override
    {
        return rename(project, source, new_name, RenameCallbacks{});
    }
    QString rename(const Project& project, const std::filesystem::path& source, const QString& new_name,
                   const RenameCallbacks& callbacks) const;

    // Reverses the newest completed, reversible operation that is not
    // undone; returns the serial of the undo operation.
    QString undo_latest(const Project& project) const override { return undo_latest(project, RenameCallbacks{}); }
    QString undo_latest(const Project& project, const RenameCallbacks& callbacks) const;
    // Reverses the changes of one operation within a scope ("project",
    // "file", "folder", "department"; a selector names the file or folder
    // for the narrower ones). The operation must be completed, reversible
    // and not undone. Marks it undone only when every change was reversed.
    QString undo_operation(const Project& project, const QString& serial, const QString& scope = QStringLiteral("project"),
                           const std::optional<QString>& selector = std::nullopt) const override
    {
        return undo_operation(project, serial, scope, selector, RenameCallbacks{});
    }
    QString undo_operation(const Project& project, const QString& serial, const QString& scope,
                           const std::optional<QString>& selector, const RenameCallbacks& callbacks) const;
    // Reapplies the newest undone reversible operation; returns the serial
    // of the redo operation.
    QString redo_latest(const Project& project) const override { return redo_latest(project, RenameCallbacks{}); }
    QString redo_latest(const Project& project, const RenameCallbacks& callbacks) const;

    // Puts right every rename, undo or redo a killed process left running,
    // and returns the files of staging folders that ended operations left
    // behind: each file goes back to its previous name where that place is
    // free. Waits for the project operation lock like a rename; every
    // entry point above runs it first.
    std::vector<RecoveredExecution> recover_interrupted(const Project& project) const;
    // The same for a caller that already holds the project operation lock
    // (the time machine before its undos): runs only when `outermost`,
    // that caller's guard being the outermost one, and then also closes
    // other runs a killed process left running.
    void settle_interrupted(const Project& project, bool outermost) const;
    // The same when a project is opened, only if the project operation
    // lock is free at once: a busy lock means another process is renaming,
    // and nothing is touched.
    std::vector<RecoveredExecution> recover_at_open(const Project& project) const;

    // The serial scope a pattern numbers its groups in, as the serial
    // engine takes it.
    static SerialBatchOptions serial_options(const RenamePattern& pattern);

private:
    // The part of undo_operation after the lock is held and the operation checked.
    QString undo_items(const Project& project, const OperationRecord& operation,
                       const std::vector<OperationItem>& items, const QString& scope,
                       const std::optional<QString>& selector, const RenameCallbacks& callbacks) const;
    std::vector<rename::SourceFile> indexed_files(const Project& project) const;

    db::ConnectionFactory connect_;
    std::shared_ptr<const HistoryService> history_;
    std::shared_ptr<const SerialService> serials_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
