#include "services/rename/execution_recovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <QSet>
#include <set>

#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/execution_support.hpp"
#include "services/rename/index_mover.hpp"
#include "services/rename/plan_executor.hpp"
#include "services/rename/stored_item_paths.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/sha256.hpp"
#include "utilities/time.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::rename {

namespace {

namespace fs = std::filesystem;

const std::set<QString> EXECUTION_KINDS = {QStringLiteral("rename"), QStringLiteral("rename_batch"),
                                           QStringLiteral("undo"), QStringLiteral("redo")};

bool is_plain_name(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// An item of an interrupted execution, its stored paths checked.
struct RecoverableItem {
    std::size_t position = 0;   // ordinal - 1: its staging name
    QString source{};
    QString target{};
    std::uint64_t size = 0;
    std::string sha256{};
    QString backup{};           // "" when none
};

class ExecutionRecovery {
public:
    ExecutionRecovery(const Project& project, const OperationRecord& operation, const HistoryService& history)
        : project_(project), operation_(operation)
    {
        // The serial names the staging folder: it must be one plain name.
        if (!is_plain_name(operation.serial)) {
            unsafe_.append(operation.serial);
            return;
        }
        staging_ = staging_folder(project, operation.serial);
        // An undo's backups lie under the folder of the operation it reversed.
        QString backup_owner = operation.serial;
        if (operation.kind == QStringLiteral("undo")) {
            backup_owner = history.undo_of(project, operation.serial).value_or(QString());
        } else if (operation.kind == QStringLiteral("redo")) {
            backup_owner = history.redo_of(project, operation.serial).value_or(QString());
        }
        for (const OperationItem& item : history.operation_items(project, operation.serial)) {
            if (!records_verified_move(item) || item.ordinal < 1) {
                continue;
            }
            const QString backup = overwrite_backup_of(item);
            if (stored_file_path_problem(project.root, item.source) ||
                stored_file_path_problem(project.root, *item.target) ||
                (!backup.isEmpty() && stored_backup_path_problem(project.root, backup, backup_owner))) {
                unsafe_.append(item.source);
                continue;
            }
            items_.push_back({static_cast<std::size_t>(item.ordinal - 1), item.source, *item.target,
                              static_cast<std::uint64_t>(*item.size), casefold(*item.checksum).toStdString(),
                              backup});
        }
    }

    // Returns the files of an interrupted execution (every place).
    void return_everything()
    {
        if (operation_.kind == QStringLiteral("undo")) {
            return_restored_backups();
        }
        return_item_files(true);
        if (operation_.kind != QStringLiteral("undo")) {
            return_backups();
        }
        add_reconciling_moves();
    }

    // Returns only the staged files of an operation that ended.
    void return_staged_files() { return_item_files(false); }

    const QStringList& returned() const { return returned_; }
    const QStringList& left() const { return left_; }
    const QStringList& unsafe() const { return unsafe_; }
    const std::vector<IndexMove>& moves() const { return moves_; }
    const fs::path& staging() const { return staging_; }

private:
    fs::path place(const QString& relative) const { return project_.root / native_bytes(relative); }
    fs::path staged_place(const RecoverableItem& item) const
    {
        return staging_ / staging_name(item.position, place(item.source));
    }

    // Whether the regular file at `path` is the item's file (size, then digest).
    bool holds_item_file(const fs::path& path, const struct stat& status, const RecoverableItem& item)
    {
        if (static_cast<std::uint64_t>(status.st_size) != item.size) {
            return false;
        }
        const auto known = digests_.find(path);
        if (known != digests_.end()) {
            return known->second == item.sha256;
        }
        std::string digest;
        try {
            digest = sha256_file(path);
        } catch (const std::exception&) {
            return false;
        }
        digests_[path] = digest;
        return digest == item.sha256;
    }

    // A move killed between its link and its unlink left one file under
    // two names: the name it was creating goes. True when `extra` is such
    // a name (removed or not).
    bool second_name(const fs::path& kept, const fs::path& extra)
    {
        const auto a = lstat_path(kept);
        const auto b = lstat_path(extra);
        if (!a || !b || a->st_dev != b->st_dev || a->st_ino != b->st_ino || a->st_nlink < 2 ||
            same_entry_spelled_twice(kept, extra)) {
            return false;
        }
        ::unlink(extra.c_str());
        return true;
    }

    // On a volume that ignores letter case, "A.MOV" and "a.mov" in one
    // folder may be a single entry: never take one for a second name of
    // the other.
    static bool same_entry_spelled_twice(const fs::path& a, const fs::path& b)
    {
        return a.parent_path() == b.parent_path() &&
               casefold(text_from_native_bytes(a.filename().native())) ==
                   casefold(text_from_native_bytes(b.filename().native()));
    }

    bool move_back(const fs::path& from, const fs::path& to, const std::string& sha256)
    {
        try {
            move_file_no_replace(from, to, sha256);
            digests_.erase(from);
            return true;
        } catch (const std::exception& error) {
            logging::logger().warning(QStringLiteral("Recovery of %1 could not return %2: %3")
                                          .arg(operation_.serial, text_from_native_bytes(from.native()),
                                               QString::fromUtf8(error.what())));
            return false;
        }
    }

    // An undo that was restoring replaced files: those back to the backup
    // folder, so the undone files can take their places again.
    void return_restored_backups()
    {
        if (!reached_backups()) {
            return;
        }
        QSet<QString> targets;
        for (const RecoverableItem& item : items_) {
            targets.insert(item.target);
        }
        for (const RecoverableItem& item : items_) {
            // A place another item's file went to holds that file, not a backup.
            if (item.backup.isEmpty() || targets.contains(item.source)) {
                continue;
            }
            try {
                return_restored_backup(item);
            } catch (const std::exception&) {
                left_.append(item.source);
            }
        }
    }

    void return_restored_backup(const RecoverableItem& item)
    {
        {
            const fs::path restored = place(item.source);
            const fs::path backup = place(item.backup);
            if (second_name(backup, restored)) {
                return;
            }
            const auto status = lstat_path(restored);
            if (!status || !S_ISREG(status->st_mode) || exists_no_follow(backup) ||
                holds_item_file(restored, *status, item)) {
                return;
            }
            const std::string digest = sha256_file(restored);
            if (move_back(restored, backup, digest)) {
                returned_.append(item.backup);
                moves_.push_back({item.source, item.backup, digest});
            }
        }
    }

    // An undo restores backups only once every file is at its target:
    // nothing staged, every target a file.
    bool reached_backups() const
    {
        try {
            for (const RecoverableItem& item : items_) {
                const auto at_target = lstat_path(place(item.target));
                if (exists_no_follow(staged_place(item)) || !at_target || !S_ISREG(at_target->st_mode)) {
                    return false;
                }
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Every item's file back to its source, from its target or its staging
    // name (`with_targets` false: its staging name only). Repeated while a
    // pass frees places, so that a chain whose files took each other's
    // names gets home in any order.
    void return_item_files(bool with_targets)
    {
        std::vector<const RecoverableItem*> pending;
        for (const RecoverableItem& item : items_) {
            pending.push_back(&item);
        }
        std::set<const RecoverableItem*> parked;
        for (;;) {
            const bool progress = return_pass(pending, parked, with_targets);
            if (pending.empty() || (!progress && !(with_targets && park_blocked(pending, parked)))) {
                break;
            }
        }
        // A parked file that still cannot go home goes back to the target
        // it was found at, which it left free.
        for (const RecoverableItem* item : pending) {
            if (parked.contains(item)) {
                move_back(staged_place(*item), place(item->target), item->sha256);
            }
        }
        // What is still away from its source stays where it is.
        for (const RecoverableItem* item : pending) {
            for (const fs::path& at : places_of(*item, with_targets)) {
                try {
                    const auto status = lstat_path(at);
                    if (status && S_ISREG(status->st_mode) && holds_item_file(at, *status, *item)) {
                        left_.append(relative_to(project_, at));
                    }
                } catch (const std::exception&) {
                    left_.append(relative_to(project_, at));
                }
            }
        }
    }

    // One attempt for every pending item; true when any got home.
    bool return_pass(std::vector<const RecoverableItem*>& pending, const std::set<const RecoverableItem*>& parked,
                     bool with_targets)
    {
        bool progress = false;
        std::vector<const RecoverableItem*> still;
        for (const RecoverableItem* item : pending) {
            bool home = false;
            try {
                home = return_item_file(*item, with_targets, parked.contains(item));
            } catch (const std::exception& error) {
                // An unreadable place (a volume gone, a refused folder) holds
                // up this item only.
                logging::logger().warning(QStringLiteral("Recovery of %1 could not look at %2: %3")
                                              .arg(operation_.serial, item->source, QString::fromUtf8(error.what())));
            }
            if (home) {
                progress = true;
            } else {
                still.push_back(item);
            }
        }
        pending = std::move(still);
        return progress;
    }

    // No pass frees a place when files of the execution hold each other's
    // places (a swap, a rotation): each such file waits under its own
    // staging name, which no other file can take, and the passes go on.
    bool park_blocked(const std::vector<const RecoverableItem*>& pending, std::set<const RecoverableItem*>& parked)
    {
        QSet<QString> pending_targets;
        for (const RecoverableItem* item : pending) {
            pending_targets.insert(item->target);
        }
        bool any = false;
        for (const RecoverableItem* item : pending) {
            if (parked.contains(item) || item->target == item->source || !pending_targets.contains(item->source)) {
                continue;
            }
            try {
                const fs::path at = place(item->target);
                const auto status = lstat_path(at);
                if (!status || !S_ISREG(status->st_mode) || !holds_item_file(at, *status, *item) ||
                    exists_no_follow(staged_place(*item))) {
                    continue;
                }
                fs::create_directories(staging_);
                if (move_back(at, staged_place(*item), item->sha256)) {
                    parked.insert(item);
                    any = true;
                }
            } catch (const std::exception&) {
            }
        }
        return any;
    }

    std::vector<fs::path> places_of(const RecoverableItem& item, bool with_targets) const
    {
        std::vector<fs::path> places = {staged_place(item)};
        if (with_targets && item.target != item.source) {
            places.push_back(place(item.target));
        }
        return places;
    }

    // True when nothing of the item is left to return. A parked file came
    // from its target, so its row comes from there too.
    bool return_item_file(const RecoverableItem& item, bool with_targets, bool parked)
    {
        const fs::path source = place(item.source);
        bool outstanding = false;
        for (const fs::path& at : places_of(item, with_targets)) {
            const auto status = lstat_path(at);
            if (!status || !S_ISREG(status->st_mode)) {
                continue;
            }
            if (second_name(source, at)) {
                outstanding = outstanding || exists_no_follow(at);
                continue;
            }
            const auto at_source = lstat_path(source);
            if (at_source && at_source->st_dev == status->st_dev && at_source->st_ino == status->st_ino) {
                continue;   // one name spelled two ways on a volume that ignores letter case
            }
            if (!holds_item_file(at, *status, item)) {
                continue;
            }
            if (at_source || !move_back(at, source, item.sha256)) {
                outstanding = true;
                continue;
            }
            returned_.append(item.source);
            moves_.push_back({parked ? item.target : relative_to(project_, at), item.source, item.sha256});
        }
        return !outstanding;
    }

    // Replaced files back to the targets they were taken from.
    void return_backups()
    {
        for (const RecoverableItem& item : items_) {
            if (item.backup.isEmpty()) {
                continue;
            }
            try {
                return_backup(item);
            } catch (const std::exception&) {
                left_.append(item.backup);
            }
        }
    }

    void return_backup(const RecoverableItem& item)
    {
        const fs::path backup = place(item.backup);
        const fs::path target = place(item.target);
        if (second_name(target, backup)) {
            return;
        }
        const auto status = lstat_path(backup);
        if (!status || !S_ISREG(status->st_mode)) {
            return;
        }
        const std::string digest = sha256_file(backup);
        if (!exists_no_follow(target) && move_back(backup, target, digest)) {
            returned_.append(item.target);
            moves_.push_back({item.backup, item.target, digest});
        } else {
            left_.append(item.backup);
        }
    }

    // A recovery killed between returning files and moving their rows:
    // rows still at places their files left follow them now.
    void add_reconciling_moves()
    {
        const auto is_file = [](const fs::path& path) {
            const auto status = lstat_path(path);
            return status && S_ISREG(status->st_mode);
        };
        for (const RecoverableItem& item : items_) {
            try {
                if (item.target != item.source && is_file(place(item.source)) &&
                    !exists_no_follow(place(item.target))) {
                    moves_.push_back({item.target, item.source, {}});
                }
                if (operation_.kind != QStringLiteral("undo") && !item.backup.isEmpty() &&
                    is_file(place(item.target)) && !exists_no_follow(place(item.backup))) {
                    moves_.push_back({item.backup, item.target, {}});
                }
            } catch (const std::exception&) {
            }
        }
    }

    const Project& project_;
    const OperationRecord& operation_;
    fs::path staging_;
    std::vector<RecoverableItem> items_;
    std::map<fs::path, std::string> digests_;
    QStringList returned_;
    QStringList left_;
    QStringList unsafe_;
    std::vector<IndexMove> moves_;
};

nlohmann::ordered_json list_of(const QStringList& paths)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& path : paths) {
        list.push_back(path.toStdString());
    }
    return list;
}

void bring_rows_along(const db::ConnectionFactory& connect, const Project& project,
                      const std::vector<IndexMove>& moves)
{
    if (moves.empty()) {
        return;
    }
    // A failure here leaves the operation running: the next recovery
    // finds the files home and brings the rows along then.
    connect.connect(project, "asset.db",
                    [&](db::Connection& c) { follow_returned_files(c, project.root, moves, utc_now()); });
}

// The undo timeline as it was before the interrupted undo or redo.
void repair_timeline(const Project& project, const HistoryService& history, const OperationRecord& operation)
{
    if (operation.kind == QStringLiteral("undo")) {
        if (const auto original = history.undo_of(project, operation.serial)) {
            const auto record = history.find_operation(project, *original);
            if (record && record->undone_by == operation.serial) {
                history.mark_redone(project, *original);
            }
        }
    } else if (operation.kind == QStringLiteral("redo")) {
        if (const auto original = history.redo_of(project, operation.serial)) {
            const auto record = history.find_operation(project, *original);
            if (record && !record->undone_by) {
                if (const auto undo = history.newest_completed_undo(project, *original)) {
                    history.mark_undone(project, *original, *undo);
                }
            }
        }
    }
}

RecoveredExecution recover_interrupted(const Project& project, const db::ConnectionFactory& connect,
                                       const HistoryService& history, const ProjectEventLog& events,
                                       const OperationRecord& operation)
{
    ExecutionRecovery recovery(project, operation, history);
    recovery.return_everything();
    bring_rows_along(connect, project, recovery.moves());
    QString message = QString::fromUtf8(RECOVERED_MESSAGE);
    if (!recovery.left().isEmpty()) {
        message += QStringLiteral(" %1 file(s) could not be returned to their places; see the project events.")
                       .arg(recovery.left().size());
    }
    repair_timeline(project, history, operation);
    history.fail(project, operation.serial, message);
    if (!recovery.staging().empty()) {
        ::rmdir(recovery.staging().c_str());
    }
    events.write_after_commit(project, "WARNING", "Rename Vexo", "Interrupted rename recovered",
                              JsonObject{{"serial", operation.serial.toStdString()},
                                         {"returned", list_of(recovery.returned())},
                                         {"left", list_of(recovery.left())},
                                         {"unsafe", list_of(recovery.unsafe())}});
    return {operation.serial, operation.kind, recovery.returned(), recovery.left()};
}

// Staging folders of operations that are no longer running.
std::vector<RecoveredExecution> return_staged_leftovers(const Project& project, const HistoryService& history,
                                                        const ProjectEventLog& events)
{
    std::vector<RecoveredExecution> recovered;
    const fs::path root = project.vexo_root() / "rename-staging";
    std::error_code error;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        folders.push_back(entry.path());
    }
    for (const fs::path& folder : folders) {
        if (::rmdir(folder.c_str()) == 0) {
            continue;   // empty
        }
        const auto operation = history.find_operation(project, text_from_native_bytes(folder.filename().native()));
        if (!operation || operation->status == QStringLiteral("running") ||
            !EXECUTION_KINDS.contains(operation->kind)) {
            continue;
        }
        ExecutionRecovery recovery(project, *operation, history);
        recovery.return_staged_files();
        ::rmdir(folder.c_str());
        if (recovery.returned().isEmpty()) {
            continue;
        }
        events.write_after_commit(project, "WARNING", "Rename Vexo", "Staged rename files returned",
                                  JsonObject{{"serial", operation->serial.toStdString()},
                                             {"returned", list_of(recovery.returned())},
                                             {"left", list_of(recovery.left())}});
        recovered.push_back({operation->serial, operation->kind, recovery.returned(), recovery.left()});
    }
    return recovered;
}

} // namespace

std::vector<RecoveredExecution> recover_executions(const Project& project, const db::ConnectionFactory& connect,
                                                   const HistoryService& history, const ProjectEventLog& events)
{
    std::vector<RecoveredExecution> recovered;
    for (const OperationRecord& operation : history.running(project)) {
        if (EXECUTION_KINDS.contains(operation.kind)) {
            recovered.push_back(recover_interrupted(project, connect, history, events, operation));
        }
    }
    for (auto& leftover : return_staged_leftovers(project, history, events)) {
        recovered.push_back(std::move(leftover));
    }
    return recovered;
}

} // namespace tsvo::rename
