/*
 * Renames project files singly or in batches, previews batches and keeps named patterns. Both
 * renames lock the project, settle interrupted operations, open a history operation and record the
 * planned items before a file moves. execute_plans then does the work, and its finish hook moves
 * the index rows and completes the history. A flag set in that hook tells the catch block whether
 * the index has to be considered too. The checkpoint and the event are written last. Preview and
 * batch share the same group detection and name building, so both judge names by the same rules.
 */
#include "services/rename_service.hpp"

#include <sys/stat.h>

#include <set>
#include <utility>

#include <QSet>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/interrupted_operations.hpp"
#include "services/rename/asset_relationships.hpp"
#include "services/rename/conflict_policy.hpp"
#include "services/rename/execution_support.hpp"
#include "services/rename/file_name_rules.hpp"
#include "services/rename/index_mover.hpp"
#include "services/rename/plan_executor.hpp"
#include "services/rename/relative_paths.hpp"
#include "services/rename/time_machine_checkpoint.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"
#include "utilities/verified_files.hpp"
#include "services/rename/pattern_json.hpp"
#include "services/rename/rename_preview_builder.hpp"
#include "services/rename/rename_sources.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* ASSET_DB = "asset.db";
constexpr const char* SETTINGS_DB = "settings.db";
constexpr const char* RECOVERY_DB = "recovery.db";

// The rename is done; its checkpoint only records it, so a failure here is
// logged and the rename stands.
void write_checkpoint_after_commit(const db::ConnectionFactory& connect, const Project& project,
                                   const QString& serial, const std::vector<rename::CheckpointItem>& items)
{
    try {
        connect.connect(project, RECOVERY_DB,
                        [&](db::Connection& c) { rename::write_rename_checkpoint(c, serial, items); });
    } catch (const std::exception& error) {
        logging::logger().warning(QStringLiteral("The Time Machine checkpoint of %1 could not be written: %2")
                                      .arg(serial, QString::fromUtf8(error.what())));
    }
}

// What a path names on disk (device and inode), or nothing for no file.
std::pair<dev_t, ino_t> identity_of(const std::filesystem::path& path)
{
    const auto status = lstat_path(path);
    // The pair 0, 0 stands for no file, which makes two absent paths compare equal. The status is
    // that of a link itself, not of the file it points to.
    return status ? std::pair(status->st_dev, status->st_ino) : std::pair<dev_t, ino_t>(0, 0);
}

void require_regular_file(const rename::SourceFile& file)
{
    struct stat status {};
    // lstat does not follow a final link, so a link is refused here even when it points to a
    // regular file.
    if (::lstat(file.absolute_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw UnsafeFileOperationError(QStringLiteral("Asset is missing: ") + rename::display_name(file.absolute_path));
    }
}

} // namespace

RenameService::RenameService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                             std::shared_ptr<const SerialService> serials, std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), history_(std::move(history)), serials_(std::move(serials)),
      events_(std::move(events))
{
}

// Reads the files marked present in the index, in path order, and passes each row through one
// guard so that rows of the same folder share its answer. A refused row is logged and skipped, and
// the rest still go on. Whether the files exist is left to detect_groups().
std::vector<rename::SourceFile> RenameService::indexed_files(const Project& project) const
{
    const auto rows = connect_.connect(project, ASSET_DB, [](db::Connection& c) {
        return c.query("SELECT relative_path FROM assets WHERE is_present = 1 ORDER BY relative_path");
    });
    std::vector<rename::SourceFile> files;
    files.reserve(rows.size());
    rename::IndexPathGuard guard(project.root);
    for (const db::Row& row : rows) {
        const QString relative = row[0].as_text();
        // The index travels with the project folder: a row that does not
        // name a file of this project is never acted on.
        if (!guard.is_safe(relative)) {
            logging::logger().warning(
                QStringLiteral("An indexed asset path is not a safe project path and was left out of the rename: %1")
                    .arg(readable_bytes(relative.toStdString())));
            continue;
        }
        files.push_back({relative, project.root / native_bytes(relative)});
    }
    return files;
}

// Finds the files, groups them with the help of their metadata and hands the groups to
// store_relationships() on asset.db. This happens for a mere preview as well, so callers should
// not take detection for a pure read.
std::vector<rename::AssetGroup> RenameService::detect_groups(const Project& project,
                                                             const std::vector<std::filesystem::path>& sources) const
{
    // An empty source list means the whole index, not an empty selection.
    const std::vector<rename::SourceFile> files =
        sources.empty() ? indexed_files(project) : rename::expand_sources(project.root, sources);
    const auto metadata = connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
        return rename::read_asset_metadata(c, files);
    });
    // One absent or irregular file fails the whole call, before groups are formed or stored.
    // Indexed files need this most, since their rows may outlive the files on disk.
    for (const auto& file : files) {
        require_regular_file(file);
    }
    std::vector<rename::AssetGroup> groups = rename::group_files(project.project_id, files, metadata);
    connect_.connect(project, ASSET_DB,
                     [&](db::Connection& c) { rename::store_relationships(c, groups, utc_now()); });
    return groups;
}

// Reduces the detected groups to their ids and the relative paths of their members, keeping the
// order of both.
OrderedMap<QStringList> RenameService::detect_asset_groups(const Project& project,
                                                           const std::vector<std::filesystem::path>& sources) const
{
    OrderedMap<QStringList> result;
    for (const auto& group : detect_groups(project, sources)) {
        QStringList members;
        members.reserve(static_cast<qsizetype>(group.members.size()));
        for (const auto& member : group.members) {
            members.append(member.relative_path);
        }
        result.append(group.group_id, std::move(members));
    }
    return result;
}

// The preview and the batch both build their serial options here, so the numbers shown and the
// numbers reserved are requested with the same settings. The batch adds its operation serial
// afterwards.
SerialBatchOptions RenameService::serial_options(const RenamePattern& pattern)
{
    SerialBatchOptions options;
    options.department = pattern.department_prefix;
    options.camera = pattern.camera_prefix;
    options.prefix = pattern.project_prefix;
    options.padding = pattern.padding;
    options.separator = pattern.separator;
    return options;
}

// Shows the names a batch would give, with serials that are peeked at and not reserved.
// execute_batch() takes no preview but builds its own, so its names can differ if serials were
// used or files changed in between.
RenameBatchPreview RenameService::preview_batch(const Project& project,
                                                const std::vector<std::filesystem::path>& sources,
                                                const RenamePattern& pattern) const
{
    const auto groups = detect_groups(project, sources);
    const auto serials =
        serials_->peek_batch(project, static_cast<std::int64_t>(groups.size()), serial_options(pattern));
    return rename::build_rename_preview(groups, pattern, serials);
}

void RenameService::save_pattern(const Project& project, const QString& name, const RenamePattern& pattern) const
{
    const QString trimmed = name.trimmed();
    // The trimmed name is the key, so " Day " and "Day" are the same pattern, and a name of blanks
    // alone is refused.
    if (trimmed.isEmpty()) {
        throw UnsafeFileOperationError("Enter a name for the rename pattern.");
    }
    const std::string json = rename::stored_pattern_json(pattern);
    const QString now = utc_now();
    connect_.connect(project, SETTINGS_DB, [&](db::Connection& c) {
        // Saving under an existing name replaces the pattern and updated_at but leaves created_at
        // as it was. The conflict clause needs a unique constraint on the name column.
        c.execute("INSERT INTO rename_patterns (name, pattern_json, created_at, updated_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (name) DO UPDATE SET pattern_json = excluded.pattern_json, "
                  "updated_at = excluded.updated_at",
                  {trimmed, json, now, now});
    });
}

OrderedMap<RenamePattern> RenameService::patterns(const Project& project) const
{
    const auto rows = connect_.connect(project, SETTINGS_DB, [](db::Connection& c) {
        // NOCASE alone would leave "day" and "Day" in no fixed order; the second key settles it.
        return c.query("SELECT name, pattern_json FROM rename_patterns ORDER BY name COLLATE NOCASE, name");
    });
    OrderedMap<RenamePattern> result;
    for (const db::Row& row : rows) {
        // A stored pattern that cannot be read back is left out, so one bad row does not hide the
        // others.
        if (auto pattern = rename::pattern_from_stored_json(row[1].as_string())) {
            result.append(row[0].as_text(), std::move(*pattern));
        }
    }
    return result;
}

// Renames one file within its folder and returns the serial of the history operation. A failure
// before begin() leaves no operation for this rename; after it, the failure is recorded and passed
// on to the caller.
QString RenameService::rename(const Project& project, const std::filesystem::path& source, const QString& new_name,
                              const RenameCallbacks& callbacks) const
{
    // The lock is a local object held until the method returns, so it also covers the checkpoint
    // and the event at the end. Interrupted operations are settled under it, before the checks
    // look at the disk.
    const auto lock = rename::execution_lock(project, connect_, callbacks.cancel);
    settle_interrupted(project, lock.outermost());

    // Every check before anything is recorded.
    const QString source_relative = relative_project_path(project.root, source);
    const auto status = lstat_path(source);
    if (!status) {
        throw UnsafeFileOperationError(QStringLiteral("Asset is missing: ") + rename::display_name(source));
    }
    // Judged as given: renaming through a link would rename its target elsewhere.
    if (!S_ISREG(status->st_mode)) {
        throw UnsafeFileOperationError("Only regular project files can be renamed safely.");
    }
    if (const auto problem = rename::file_name_problem(new_name)) {
        throw UnsafeFileOperationError(*problem);
    }
    const QString name = new_name.trimmed();
    const QString old_name = rename::file_name_of(source_relative);
    if (name == old_name) {
        throw UnsafeFileOperationError("The new name is identical to the current name.");
    }
    const std::filesystem::path target = source.parent_path() / native_bytes(name);
    // Links are not followed, so a link whose target is gone still counts as occupying the name.
    if (exists_no_follow(target)) {
        throw UnsafeFileOperationError("The destination name is already in use.");
    }
    const QString target_relative = rename::sibling_path(source_relative, name);
    // Taken before the history operation begins, so a file that cannot be read fails here without
    // leaving an operation behind. The digest then goes into the item, the plan, the index move
    // and the checkpoint.
    const FileDigest digest = digest_file(source);

    const QString serial = history_->begin(project, QStringLiteral("rename"),
                                           QStringLiteral("Rename ") + source_relative);
    const std::vector<rename::IndexMove> renames = {{source_relative, target_relative, digest.sha256}};
    // Declared outside the try block because the catch block needs it. It tells a failure before
    // the index update from one after it.
    bool index_moved = false;
    try {
        // The item is written as planned before execute_plans() runs, so an operation that is cut
        // short has already named its source and target in the history.
        history_->add_item(project, serial, source_relative, target_relative, static_cast<std::int64_t>(digest.size),
                           QString::fromStdString(digest.sha256), QStringLiteral("planned"), JsonObject{});
        rename::RenamePlan plan;
        plan.source = source;
        plan.target = target;
        plan.size = digest.size;
        plan.sha256 = digest.sha256;
        plan.group_id = QStringLiteral("manual");
        rename::ExecutionHooks hooks;
        hooks.cancel = callbacks.cancel;
        hooks.progress = callbacks.progress;
        // Runs inside execute_plans(). An exception from the index update or from the history
        // leaves through that call and ends in the catch block below.
        hooks.finish = [&](const rename::ExecutionOutcome&) {
            connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
                rename::move_index_rows(c, project.root, {}, renames, utc_now());
            });
            // Set only after the database call has returned: if that call throws, the flag stays
            // false. If complete() throws afterwards, the flag is already true.
            index_moved = true;
            // Completed while the files can still go back: history and disk agree.
            history_->complete(project, serial,
                               QStringLiteral("Renamed %1 to %2").arg(old_name, name), true);
        };
        hooks.left_behind = rename::report_left_behind(*events_, project, serial);
        rename::execute_plans(rename::staging_folder(project, serial), {plan}, hooks);
    } catch (const std::exception& error) {
        // The moves are passed only if the index rows were really changed; a null pointer says
        // they were not. The original error is then thrown on, so the caller sees the cause.
        rename::record_stop(connect_, *history_, project, serial, error, index_moved ? &renames : nullptr);
        throw;
    }

    // The rename is done; what follows only records it.
    write_checkpoint_after_commit(connect_, project, serial,
                                  {{source_relative, target_relative, static_cast<std::int64_t>(digest.size),
                                    QString::fromStdString(digest.sha256)}});
    events_->write_after_commit(project, "INFO", "Rename Vexo", "Asset renamed and verified",
                                JsonObject{{"serial", serial.toStdString()},
                                           {"source", source_relative.toStdString()},
                                           {"target", target_relative.toStdString()}});
    return serial;
}

// Renames whole groups under a pattern and returns the serial of the history operation. Conflicts
// are dealt with by the policy before a file moves: the batch is refused, reduced to fewer items,
// given other names or allowed to displace files. Only then are all plans built, recorded and
// executed as one batch.
QString RenameService::execute_batch(const Project& project, const std::vector<std::filesystem::path>& sources,
                                     const RenamePattern& pattern, const QString& conflict_policy,
                                     const QString& reason, const RenameCallbacks& callbacks) const
{
    // Parsed first, so a policy text that is refused fails before the lock is taken and before an
    // operation is opened.
    const rename::ConflictPolicy policy = rename::parse_conflict_policy(conflict_policy);
    const auto lock = rename::execution_lock(project, connect_, callbacks.cancel);
    settle_interrupted(project, lock.outermost());
    // Runs under the lock but before begin(), so a missing asset ends the call without adding an
    // operation to the history.
    const std::vector<rename::AssetGroup> groups = detect_groups(project, sources);

    BeginOptions begin_options;
    begin_options.reason = reason;
    // The operation has to exist before serials are reserved, because its own serial goes along
    // with the reservation as operation_serial.
    const QString serial = history_->begin(project, QStringLiteral("rename_batch"),
                                           QStringLiteral("Prepare Rename Vexo batch"), begin_options);
    std::vector<rename::IndexMove> backups;
    std::vector<rename::IndexMove> renames;
    bool index_moved = false;
    std::vector<rename::CheckpointItem> checkpoint;
    QSet<QString> planned_groups;
    try {
        SerialBatchOptions options = serial_options(pattern);
        options.operation_serial = serial;
        // One number is reserved per group and not per file: three groups of two files each take
        // three numbers.
        const auto numbers =
            serials_->reserve_batch(project, static_cast<std::int64_t>(groups.size()), options);
        const RenameBatchPreview preview = rename::build_rename_preview(groups, pattern, numbers);

        // This policy stops at any conflict, even one that another policy would tolerate. The
        // number in the message counts files, so a file with two conflicts counts once.
        if (policy == rename::ConflictPolicy::cancel && preview.conflict_count > 0) {
            history_->fail(project, serial, "Rename preview contains conflicts", true);
            throw UnsafeFileOperationError(
                QStringLiteral("Rename cancelled: %1 conflict(s) require a decision.").arg(preview.conflict_count));
        }
        // Both checks for conflicts that may not remain end here. The joined texts go into the
        // history as well as into the error, so the two name the same reasons.
        const auto refuse_untolerated = [&](const QStringList& texts) {
            const QString joined = texts.join(QStringLiteral("; "));
            history_->fail(project, serial, joined);
            throw UnsafeFileOperationError(
                QStringLiteral("Rename cannot continue until these safety conflicts are fixed: ") + joined);
        };
        if (const QStringList texts = rename::untolerated_conflicts(preview, policy); !texts.isEmpty()) {
            refuse_untolerated(texts);
        }
        std::vector<RenamePreviewItem> items = rename::select_items(preview, policy);
        // The policy may have dropped every item. Without this check an empty batch would go on
        // and be completed as a rename of no files.
        if (items.empty()) {
            history_->fail(project, serial, "Every conflicted asset was skipped", true);
            throw UnsafeFileOperationError("No assets remain after applying the conflict policy.");
        }
        if (policy == rename::ConflictPolicy::rename_automatically) {
            items = rename::resolve_automatic_names(project.root, std::move(items));
            // The new names are checked once more under the strict cancel policy, since a conflict
            // left now has no further remedy. Only the items of this temporary preview are filled;
            // its totals stay at their defaults.
            RenameBatchPreview resolved;
            resolved.items = items;
            if (const QStringList texts = rename::untolerated_conflicts(resolved, rename::ConflictPolicy::cancel);
                !texts.isEmpty()) {
                refuse_untolerated(texts);
            }
        }

        // Items are recorded in plan order: the staging name of an item is
        // its position, which is how recovery finds a staged file.
        std::vector<rename::RenamePlan> plans;
        std::vector<NewOperationItem> recorded;
        // The set must be complete before the plans are built, because a target may be the source
        // of a later item. When a.mov becomes b.mov and b.mov becomes c.mov, b.mov gets no backup.
        // Device and inode are compared, so different spellings of one file still match.
        std::set<std::pair<dev_t, ino_t>> batch_sources;
        for (const RenamePreviewItem& item : items) {
            batch_sources.insert(identity_of(project.root / native_bytes(item.source_relative)));
        }
        for (const RenamePreviewItem& item : items) {
            rename::RenamePlan plan;
            plan.source = project.root / native_bytes(item.source_relative);
            const QString target_relative = rename::sibling_path(item.source_relative, item.new_name);
            plan.target = project.root / native_bytes(target_relative);
            // The digests of all items are taken before execute_plans() is called, so they
            // describe the files as they were before the batch moved any of them.
            const FileDigest digest = digest_file(plan.source);
            plan.size = digest.size;
            plan.sha256 = digest.sha256;
            plan.group_id = item.group_id;
            plan.identity_serial = item.serial;
            QString backup_relative;
            // Only a file that is not itself renamed by this batch is
            // displaced (one that is leaves its place in phase one).
            if (policy == rename::ConflictPolicy::overwrite && holds_another_file(plan.target, plan.source) &&
                !batch_sources.contains(identity_of(plan.target))) {
                // The backup keeps its relative path below a folder of its own operation:
                // "DAY1/a.mov" and "DAY2/a.mov" do not collide, nor do backups of two operations.
                // This is also the form stored_backup_path_problem() accepts.
                backup_relative = QStringLiteral(".tsvo/overwrite-recovery/") + serial + QLatin1Char('/') +
                                  target_relative;
                plan.backup = project.root / native_bytes(backup_relative);
            }
            // The history items, index moves, checkpoint entries and plans are filled in step, one
            // of each per item. The finish hook depends on it when it uses the index of a plan to
            // look up its rename. An empty overwrite_backup means that no backup was planned.
            recorded.push_back({item.source_relative, target_relative, static_cast<std::int64_t>(digest.size),
                                QString::fromStdString(digest.sha256), QStringLiteral("planned"),
                                JsonObject{{"group_id", item.group_id.toStdString()},
                                           {"identity_serial", item.serial},
                                           {"overwrite_backup", backup_relative.toStdString()}}});
            renames.push_back({item.source_relative, target_relative, digest.sha256});
            checkpoint.push_back({item.source_relative, target_relative, static_cast<std::int64_t>(digest.size),
                                  QString::fromStdString(digest.sha256)});
            // Counts the groups that still have a file in the batch, which can be fewer than were
            // detected when the policy dropped items.
            planned_groups.insert(item.group_id);
            plans.push_back(std::move(plan));
        }

        history_->add_items(project, serial, recorded);

        rename::ExecutionHooks hooks;
        hooks.cancel = callbacks.cancel;
        hooks.progress = callbacks.progress;
        hooks.finish = [&](const rename::ExecutionOutcome& outcome) {
            // Only the backups really made (a planned one whose target is a
            // file of this batch, or was freed meanwhile, is not), with the
            // digests taken as they were made.
            std::vector<rename::IndexMove> made;
            for (const auto& backup : outcome.backups) {
                for (std::size_t i = 0; i < plans.size(); ++i) {
                    // Made backups are matched to plans by path. The displaced file stood at the
                    // target of the rename, so its index row goes from there to the backup.
                    if (plans[i].backup == backup.to) {
                        made.push_back({renames[i].to, rename::relative_to(project, backup.to), backup.sha256});
                    }
                }
            }
            // Kept outside the hook for the catch block, which uses it only when index_moved is
            // true.
            backups = made;
            // Backups and renames go to the index in one call, so the row of a displaced file and
            // the row of the file taking its place are handled together.
            connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
                rename::move_index_rows(c, project.root, backups, renames, utc_now());
            });
            index_moved = true;
            history_->complete(project, serial,
                               QStringLiteral("Renamed %1 files across %2 assets")
                                   .arg(format_thousands(static_cast<std::int64_t>(plans.size())),
                                        format_thousands(planned_groups.size())),
                               true);
        };
        hooks.left_behind = rename::report_left_behind(*events_, project, serial);
        rename::execute_plans(rename::staging_folder(project, serial), plans, hooks);
    } catch (const std::exception& error) {
        // Lists the backups before the renames, the same order in which move_index_rows() takes
        // them. The list is handed over only if the index was changed.
        std::vector<rename::IndexMove> moved = backups;
        moved.insert(moved.end(), renames.begin(), renames.end());
        rename::record_stop(connect_, *history_, project, serial, error, index_moved ? &moved : nullptr);
        throw;
    }

    // Reached only when execute_plans() has returned without an error. A checkpoint that fails is
    // logged, and the caller still gets the serial.
    write_checkpoint_after_commit(connect_, project, serial, checkpoint);
    events_->write_after_commit(project, "INFO", "Rename Vexo", "Relationship-aware batch rename committed",
                                JsonObject{{"serial", serial.toStdString()},
                                           {"files", static_cast<std::int64_t>(checkpoint.size())},
                                           {"assets", static_cast<std::int64_t>(planned_groups.size())},
                                           {"policy", rename::policy_name(policy).toStdString()}});
    return serial;
}

} // namespace tsvo
