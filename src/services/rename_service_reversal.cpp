// Undo and redo of recorded renames, and the recovery of executions a
// killed process left behind.

#include "services/rename_service.hpp"

#include <sys/stat.h>

#include <functional>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/interrupted_operations.hpp"
#include "services/rename/execution_recovery.hpp"
#include "services/rename/execution_support.hpp"
#include "services/rename/plan_executor.hpp"
#include "services/rename/rollback_scope.hpp"
#include "services/rename/stored_item_paths.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/time.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {

namespace {

// Shared by undo_operation, for an operation that is unknown, not completed, not reversible or
// already undone, and by undo_items, for one without items.
const char* const NOT_REVERSIBLE = "This checkpoint has no reversible file changes.";

// Every stored path an undo or redo would act on must be a place of this
// project (the history travels with the project folder).
void check_stored_paths(const Project& project, const OperationItem& item, const QString& serial)
{
    // The source is checked without condition, while the target and the overwrite backup are
    // checked only where the item has them.
    if (const auto problem = rename::stored_file_path_problem(project.root, item.source)) {
        throw UnsafeFileOperationError(*problem);
    }
    if (item.target) {
        if (const auto problem = rename::stored_file_path_problem(project.root, *item.target)) {
            throw UnsafeFileOperationError(*problem);
        }
    }
    // The backup is checked by a rule of its own that also takes the serial of the operation being
    // reversed or reapplied, so callers must pass that serial and not the one of the new undo or
    // redo.
    if (const QString backup = rename::overwrite_backup_of(item); !backup.isEmpty()) {
        if (const auto problem = rename::stored_backup_path_problem(project.root, backup, serial)) {
            throw UnsafeFileOperationError(*problem);
        }
    }
}

// Joining an absolute path to the root would replace the root, so stored paths must pass
// check_stored_paths before they come here; undo_items and redo_latest both do this for all items
// up front.
std::filesystem::path place(const Project& project, const QString& relative)
{
    return project.root / native_bytes(relative);
}

// Falls back when the key is absent and also when its value is not a string, so malformed metadata
// does not stop an undo or redo.
QString metadata_text(const OperationItem& item, const char* key, const QString& fallback)
{
    const auto* value = item.metadata.find(key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
}

// Yields 0 when the key is absent or its value is not an integer.
std::int64_t metadata_number(const OperationItem& item, const char* key)
{
    const auto* value = item.metadata.find(key);
    return value && value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

// Puts an undo mark back as it was after a failure; a second failure is
// logged, and the first one is what goes on.
void restore_mark(const std::function<void()>& repair)
{
    try {
        repair();
    } catch (const std::exception& error) {
        logging::logger().warning(QStringLiteral("The undo mark could not be put back: %1")
                                      .arg(QString::fromUtf8(error.what())));
    }
}

// An overwrite backup an undo put back at its target.
struct RestoredBackup {
    std::filesystem::path backup;
    std::filesystem::path target;
    // Hash taken just before the file left the backup folder; the move back is verified against
    // the same value.
    std::string sha256;
};

} // namespace

void RenameService::settle_interrupted(const Project& project, bool outermost) const
{
    // An inner guard means a caller further out already holds the lock and may have its own
    // operation under way, which must not be treated as one left behind by a killed process.
    if (!outermost) {
        return;
    }
    rename::recover_executions(project, connect_, *history_, *events_);
    close_interrupted_operations(project, connect_, *history_, *events_);
}

std::vector<RecoveredExecution> RenameService::recover_interrupted(const Project& project) const
{
    // The guard lives until the function returns, so recovery and closing both run under the lock.
    const auto lock = rename::execution_lock(project, connect_);
    if (!lock.outermost()) {
        return {};
    }
    auto recovered = rename::recover_executions(project, connect_, *history_, *events_);
    close_interrupted_operations(project, connect_, *history_, *events_);
    return recovered;
}

std::vector<RecoveredExecution> RenameService::recover_at_open(const Project& project) const
{
    try {
        // A wait of zero makes a busy lock fail at once instead of holding up the opening of the
        // project; that failure arrives as the FileVexoError caught below.
        const db::ProjectOperationLock lock(project, std::chrono::milliseconds(0));
        if (!lock.outermost()) {
            return {};
        }
        // Only renames, undos and redos are recovered here. Other interrupted runs stay open until
        // recover_interrupted or settle_interrupted closes them.
        return rename::recover_executions(project, connect_, *history_, *events_);
    } catch (const FileVexoError&) {
        // Another process holds the lock: it is renaming, and what it does
        // is not interrupted.
        return {};
    } catch (const std::exception& error) {
        // The project opens all the same; the next rename tries again.
        logging::logger().warning(QStringLiteral("Interrupted renames could not be put right on opening: %1")
                                      .arg(QString::fromUtf8(error.what())));
        return {};
    }
}

QString RenameService::undo_latest(const Project& project, const RenameCallbacks& callbacks) const
{
    const auto lock = rename::execution_lock(project, connect_, callbacks.cancel);
    // Must come before the history lookup, because recovery can change which operation is the
    // latest reversible one.
    settle_interrupted(project, lock.outermost());
    const auto latest = history_->latest_reversible_operation(project);
    if (!latest) {
        throw UnsafeFileOperationError("There is no reversible operation to undo.");
    }
    // The lookup above supplies the serial and the items, but undo_items needs the full operation
    // record as well.
    const auto operation = history_->find_operation(project, latest->serial);
    if (!operation) {
        throw UnsafeFileOperationError("There is no reversible operation to undo.");
    }
    return undo_items(project, *operation, latest->items, QStringLiteral("project"), std::nullopt, callbacks);
}

QString RenameService::undo_operation(const Project& project, const QString& serial, const QString& scope,
                                      const std::optional<QString>& selector, const RenameCallbacks& callbacks) const
{
    const auto lock = rename::execution_lock(project, connect_, callbacks.cancel);
    settle_interrupted(project, lock.outermost());
    // The serial comes from the caller, so its state is checked here; undo_latest instead relies
    // on the history query to select a reversible operation.
    const auto operation = history_->find_operation(project, serial);
    // Only a completed reversible change that still stands can be reversed:
    // undoing a failed batch or a run that recorded no reversible moves
    // would move files nobody asked to move.
    if (!operation || operation->status != QStringLiteral("completed") || !operation->reversible ||
        operation->undone_by) {
        throw UnsafeFileOperationError(NOT_REVERSIBLE);
    }
    return undo_items(project, *operation, history_->operation_items(project, serial), scope, selector, callbacks);
}

// Builds the reverse moves, opens an undo operation in the history, then lets execute_plans move
// the files. The finish hook does the closing work: overwritten files, index rows, undo mark and
// completion. If it throws, it first takes back its own file moves and mark, and the executor then
// returns the renamed files. The caller must hold the project lock.
QString RenameService::undo_items(const Project& project, const OperationRecord& operation,
                                  const std::vector<OperationItem>& items, const QString& scope,
                                  const std::optional<QString>& selector, const RenameCallbacks& callbacks) const
{
    if (items.empty()) {
        throw UnsafeFileOperationError(NOT_REVERSIBLE);
    }
    const std::vector<OperationItem> chosen = rename::choose_scope_items(items, scope, selector);
    for (const OperationItem& item : chosen) {
        // Every chosen item is checked before the history is opened, so one bad path refuses the
        // whole undo with nothing recorded or moved.
        check_stored_paths(project, item, operation.serial);
    }
    // Counts chosen items against all items, before unverified ones are skipped below. With 3 of
    // 10 items chosen this is false, and the original operation stays unmarked, so it can still be
    // undone for another scope.
    const bool whole = chosen.size() == items.size();

    // Newest change first, each from where the operation put it back to
    // where it came from. Items are recorded in plan order (recovery finds
    // staged files by position).
    std::vector<rename::RenamePlan> plans;
    // Filled in step with plans and moves, one entry each per reversed item: plans drive the
    // files, recorded goes to the history and moves updates the asset index.
    std::vector<NewOperationItem> recorded;
    std::vector<rename::IndexMove> moves;
    for (auto item = chosen.rbegin(); item != chosen.rend(); ++item) {
        // The dereferences of target, size and checksum below rely on this check.
        if (!rename::records_verified_move(*item)) {
            continue;
        }
        rename::RenamePlan plan;
        // Source and target swap roles: if the operation renamed a.mov to b.mov, the plan moves
        // b.mov back to a.mov.
        plan.source = place(project, *item->target);
        plan.target = place(project, item->source);
        plan.size = static_cast<std::uint64_t>(*item->size);
        // Letter case is folded so that a checksum stored in capitals gives the same text as one
        // in small letters.
        plan.sha256 = casefold(*item->checksum).toStdString();
        plan.group_id = metadata_text(*item, "group_id", QStringLiteral("history"));
        plan.identity_serial = metadata_number(*item, "identity_serial");
        plans.push_back(plan);
        recorded.push_back({*item->target, item->source, item->size, item->checksum, QStringLiteral("planned"),
                            JsonObject{{"undo_of", operation.serial.toStdString()},
                                       {"overwrite_backup", rename::overwrite_backup_of(*item).toStdString()}}});
        moves.push_back({*item->target, item->source, plan.sha256});
    }

    BeginOptions options;
    options.undo_of = operation.serial;
    // The undo is opened before any file moves, because its serial also names the staging folder.
    const QString undo_serial =
        history_->begin(project, QStringLiteral("undo"), QStringLiteral("Undo ") + operation.serial, options);
    std::vector<rename::IndexMove> index_moves;
    // These two flags tell the error paths how far the finish hook got: index_moved is read by the
    // outer catch, marked by the hook's own catch.
    bool index_moved = false;
    bool marked = false;
    try {
        // Kept inside the try so that a failure to store the items still ends the opened operation
        // through record_stop.
        history_->add_items(project, undo_serial, recorded);
        rename::ExecutionHooks hooks;
        hooks.cancel = callbacks.cancel;
        hooks.progress = callbacks.progress;
        hooks.finish = [&](const rename::ExecutionOutcome&) {
            // The replaced files come back to the names they had, now that
            // the renamed files left them; any failure from here on takes
            // them back to the backup folder before the files move back.
            std::vector<RestoredBackup> restored;
            try {
                // Starts from the plain renames; each restored backup is appended after them,
                // since its target name is free only once the renamed file has left.
                index_moves = moves;
                // Suppose a.mov was renamed over an existing b.mov, which went to the backup
                // folder. By now the undo has returned b.mov to a.mov, and this loop brings the
                // old file back to b.mov.
                for (const OperationItem& item : chosen) {
                    const QString backup = rename::overwrite_backup_of(item);
                    if (backup.isEmpty() || !item.target) {
                        continue;
                    }
                    const std::filesystem::path from = place(project, backup);
                    const std::filesystem::path to = place(project, *item.target);
                    // The status is read without following links, so a link or folder in the
                    // backup's place is passed over, as are a missing backup and an occupied
                    // target. None of these fails the undo.
                    const auto status = lstat_path(from);
                    if (!status || !S_ISREG(status->st_mode) || exists_no_follow(to)) {
                        continue;
                    }
                    // The hash is computed from the backup as it is now, not taken from the
                    // history; it verifies this move, a possible move back and the index update.
                    const std::string sha256 = sha256_file(from);
                    move_file_no_replace(from, to, sha256);
                    restored.push_back({from, to, sha256});
                    index_moves.push_back({backup, *item.target, sha256});
                }
                connect_.connect(project, "asset.db", [&](db::Connection& c) {
                    // The empty list is where redo passes the files it moved into backup; an undo
                    // moves none there.
                    rename::move_index_rows(c, project.root, {}, index_moves, utc_now());
                });
                // Set only after the database call has returned, so a failed index update leaves
                // it false.
                index_moved = true;
                if (whole) {
                    // A partial undo leaves this mark unset, so the original operation still
                    // counts as standing.
                    history_->mark_undone(project, operation.serial, undo_serial);
                    marked = true;
                }
                // The count covers the renamed files only, not the overwritten files brought back
                // from backup.
                history_->complete(project, undo_serial,
                                   QStringLiteral("Restored %1 file(s) from %2")
                                       .arg(format_thousands(static_cast<std::int64_t>(plans.size())),
                                            operation.serial));
            } catch (...) {
                // The replaced files leave first, so the undone files can
                // take their places again whatever else fails here.
                for (auto back = restored.rbegin(); back != restored.rend(); ++back) {
                    // Each file has its own try, so one that cannot go back does not keep the
                    // others from being returned.
                    try {
                        if (!exists_no_follow(back->backup)) {
                            move_file_no_replace(back->target, back->backup, back->sha256);
                        }
                    } catch (const std::exception& error) {
                        logging::logger().warning(QStringLiteral("A restored file stays at %1: %2")
                                                      .arg(rename::relative_to(project, back->target),
                                                           QString::fromUtf8(error.what())));
                    }
                }
                if (marked) {
                    // The mark is cleared by the same call a redo uses, so the original operation
                    // counts as not undone again.
                    restore_mark([&] { history_->mark_redone(project, operation.serial); });
                }
                // Rethrowing tells the executor that finishing failed, so that it moves the
                // renamed files back.
                throw;
            }
        };
        hooks.left_behind = rename::report_left_behind(*events_, project, undo_serial);
        // The hooks capture local variables by reference, which holds because the executor is
        // called while all of them are still in scope.
        rename::execute_plans(rename::staging_folder(project, undo_serial), plans, hooks);
    } catch (const std::exception& error) {
        // The list of index moves is handed over only if the index was really changed; null says
        // there are no rows to put back.
        rename::record_stop(connect_, *history_, project, undo_serial, error, index_moved ? &index_moves : nullptr);
        throw;
    }

    // Reached only when the files, the index and the history have all been updated.
    events_->write_after_commit(project, "INFO", "Undo Vexo", "Operation reversed from permanent history",
                                JsonObject{{"original_operation", operation.serial.toStdString()},
                                           {"undo_operation", undo_serial.toStdString()}});
    return undo_serial;
}

QString RenameService::redo_latest(const Project& project, const RenameCallbacks& callbacks) const
{
    const auto lock = rename::execution_lock(project, connect_, callbacks.cancel);
    // Recovery can put an interrupted undo or redo right and so change which operation is the
    // latest undone one; it therefore runs before the lookup.
    settle_interrupted(project, lock.outermost());
    const auto latest = history_->latest_undone_operation(project);
    if (!latest) {
        throw UnsafeFileOperationError("There is no undone operation to redo.");
    }
    const auto operation = history_->find_operation(project, latest->serial);
    // The serial in undone_by is needed further down to restore the mark if completing the redo
    // fails.
    if (!operation || !operation->undone_by) {
        throw UnsafeFileOperationError("There is no undone operation to redo.");
    }
    // As in undo_items, all paths are checked before the history is opened.
    for (const OperationItem& item : latest->items) {
        check_stored_paths(project, item, latest->serial);
    }

    std::vector<rename::RenamePlan> plans;
    std::vector<NewOperationItem> recorded;
    std::vector<rename::IndexMove> renames;
    // Runs in recorded order and from source to target, the opposite of undo_items on both counts.
    for (const OperationItem& item : latest->items) {
        if (!rename::records_verified_move(item)) {
            continue;
        }
        rename::RenamePlan plan;
        plan.source = place(project, item.source);
        plan.target = place(project, *item.target);
        plan.size = static_cast<std::uint64_t>(*item.size);
        plan.sha256 = casefold(*item.checksum).toStdString();
        plan.group_id = metadata_text(item, "group_id", QStringLiteral("history"));
        plan.identity_serial = metadata_number(item, "identity_serial");
        const QString backup = rename::overwrite_backup_of(item);
        // A file the operation once overwrote is at the target again after an undo. Giving the
        // plan the original backup path sends it back to the place recorded in the original item,
        // where a later undo looks for it.
        if (!backup.isEmpty()) {
            plan.backup = place(project, backup);
        }
        plans.push_back(plan);
        // The backup path and group details are copied into the redo's own items, so they do not
        // depend on the original operation's metadata.
        recorded.push_back({item.source, item.target, item.size, item.checksum, QStringLiteral("planned"),
                            JsonObject{{"redo_of", latest->serial.toStdString()},
                                       {"group_id", plan.group_id.toStdString()},
                                       {"identity_serial", plan.identity_serial},
                                       {"overwrite_backup", backup.toStdString()}}});
        renames.push_back({item.source, *item.target, plan.sha256});
    }

    BeginOptions options;
    options.redo_of = latest->serial;
    const QString redo_serial =
        history_->begin(project, QStringLiteral("redo"), QStringLiteral("Redo ") + latest->serial, options);
    std::vector<rename::IndexMove> moved;
    bool index_moved = false;
    bool cleared = false;
    try {
        history_->add_items(project, redo_serial, recorded);
        rename::ExecutionHooks hooks;
        hooks.cancel = callbacks.cancel;
        hooks.progress = callbacks.progress;
        hooks.finish = [&](const rename::ExecutionOutcome& outcome) {
            moved.clear();
            // Taken from what the executor reports as moved into backup, not from the plans, as a
            // planned backup need not have had a file to move.
            for (const auto& backup : outcome.backups) {
                moved.push_back(
                    {rename::relative_to(project, backup.from), rename::relative_to(project, backup.to), backup.sha256});
            }
            // Backups go first because the old file must leave the target name before the renamed
            // one takes it.
            moved.insert(moved.end(), renames.begin(), renames.end());
            // Cuts the backups off the front again: with 2 backups and 5 renames, moved holds 7
            // entries and this takes the first 2. The index update wants the two kinds apart,
            // while record_stop takes the joined list.
            std::vector<rename::IndexMove> backups(moved.begin(),
                                                   moved.begin() + static_cast<std::ptrdiff_t>(outcome.backups.size()));
            try {
                connect_.connect(project, "asset.db", [&](db::Connection& c) {
                    rename::move_index_rows(c, project.root, backups, renames, utc_now());
                });
                index_moved = true;
                // Clears the undone mark, so the original operation counts as standing and can be
                // undone again.
                history_->mark_redone(project, latest->serial);
                cleared = true;
                history_->complete(project, redo_serial,
                                   QStringLiteral("Reapplied %1 file(s) from %2")
                                       .arg(format_thousands(static_cast<std::int64_t>(plans.size())),
                                            latest->serial));
            } catch (...) {
                // Only a failure of the completion after the mark was cleared gets here with this
                // set. The mark is put back with the serial of the undo that had set it, so the
                // operation can be redone later.
                if (cleared) {
                    restore_mark([&] { history_->mark_undone(project, latest->serial, *operation->undone_by); });
                }
                throw;
            }
        };
        hooks.left_behind = rename::report_left_behind(*events_, project, redo_serial);
        rename::execute_plans(rename::staging_folder(project, redo_serial), plans, hooks);
    } catch (const std::exception& error) {
        // Passes backups and renames together when the index had already changed, and null when it
        // had not.
        rename::record_stop(connect_, *history_, project, redo_serial, error, index_moved ? &moved : nullptr);
        throw;
    }
    return redo_serial;
}

} // namespace tsvo
