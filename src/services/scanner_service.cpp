/*
 * Scans a project's file tree into its asset.db and returns a summary. Under the project lock, a
 * walk reads folder after folder, compares each signature with the stored one, and queues either
 * confirmations of known files or full rows. A random generation made for each scan ties the steps
 * together: after the walk, present rows of another generation are marked missing in the
 * transaction that completes the run. The running totals live outside the walk, so a scan that
 * stops early can still be recorded with what it reached. A separate query lists indexed assets.
 */
#include "services/scanner_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QRandomGenerator>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "database/project_operation_lock.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/interrupted_operations.hpp"
#include "services/project_event_log.hpp"
#include "services/scan/asset_batch_writer.hpp"
#include "services/scan/folder_reader.hpp"
#include "services/scan/prepared_statement.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/rounding.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* ASSET_DB = "asset.db";
constexpr std::int64_t PROGRESS_EVERY_FILES = 250;
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{350};
// The page cache of the scan's own connection, in KiB.
constexpr int SCAN_CACHE_KIB = 16 * 1024;
const QString SCANNER_MODULE = QStringLiteral("Scanner");
const QString CANCEL_MESSAGE = QStringLiteral("Scan cancelled by operator.");

logging::Logger scanner_log()
{
    return logging::logger("scanner");
}

// A fresh 128-bit value as 32 lowercase hexadecimal digits.
std::string random_generation()
{
    QRandomGenerator* random = QRandomGenerator::system();
    // Padding each half to 16 digits keeps the length at 32: a half of 255 becomes
    // 00000000000000ff.
    return QStringLiteral("%1%2")
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .toStdString();
}

// Uses the steady clock, so a change of the system time during a scan cannot distort the duration.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The scan's running totals, kept where the failure handling can read them.
struct ScanTotals {
    // Files and bytes grow file by file in a changed folder, but in one step, by the stored sums,
    // in an unchanged one.
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
    std::int64_t skipped = 0;   // entries left out: unreadable, or named in bytes that are not UTF-8
};

// The caller's callbacks for one scan.
struct ScanCallbacks {
    // These are references to the caller's own objects and must not outlive the scan call. Each
    // may be empty and is tested before use.
    const ScanProgressCallback& progress;
    const CancelQuery& should_cancel;
    const PauseWait& wait_if_paused;
};

// One walk over the project tree on the scan's asset.db connection: reads
// every folder, decides whether it changed and queues its writes.
class ScanPass {
public:
    // The project, event log, callbacks, totals and generation are held by reference, so they must
    // outlive the pass. The lookup statement is prepared on the given connection, so the pass must
    // be destroyed before that connection closes; scan() ensures this by creating it inside the
    // connection callback.
    ScanPass(db::Connection& connection, const Project& project, const ProjectEventLog& events,
             const std::string& generation, std::int64_t batch_size, const ScanCallbacks& callbacks,
             ScanTotals& totals, scan::FolderReader::StatusReader read_status)
        : read_status_(std::move(read_status)),
          connection_(connection),
          project_(project),
          events_(events),
          callbacks_(callbacks),
          totals_(totals),
          generation_(generation),
          writer_(connection, generation, batch_size),
          stored_folder_(connection.handle(),
                         "SELECT entry_signature, file_count, total_bytes FROM folder_index WHERE relative_path = ?1"),
          last_report_(Clock::now())
    {
    }

    // A walk that stops (a cancel, a failure) keeps the batches already
    // written, as complete rows, and forgets the ones still waiting.
    void walk()
    {
        scan::FolderReader reader(
            project_.root, [](const QString& message) { scanner_log().warning(message); }, read_status_);
        try {
            while (const std::optional<scan::FolderListing> folder = reader.next()) {
                visit_folder(*folder);
            }
        } catch (...) {
            reader.stop();
            writer_.discard();
            // A failed commit is only logged, because letting it out would replace the exception
            // that stopped the walk, which the caller needs to see.
            try {
                writer_.commit();
            } catch (const std::exception& failure) {
                scanner_log().warning(QStringLiteral("Rows written before the scan stopped could not be kept: %1")
                                          .arg(QString::fromUtf8(failure.what())));
            }
            throw;
        }
    }

    // Writes the last batch and, in the same transaction, marks every row
    // the walk did not see as missing and completes the run row. Returns the
    // number of rows newly marked missing.
    std::int64_t finish(std::int64_t run_id)
    {
        // The last rows must be in the table with this generation before the update below looks
        // for rows without it; otherwise files just seen would be marked missing.
        writer_.write_waiting();
        // If no transaction is open by now, one is started here, so the missing marks and the
        // completed status still commit together.
        if (!connection_.in_transaction()) {
            connection_.begin_immediate();
        }
        // "<" or ">" rather than "<>" lets SQLite read only the rows of other
        // generations from the generation index; "+" keeps it off the
        // is_present index, which would visit every present row.
        connection_.execute("UPDATE assets SET is_present = 0 "
                            "WHERE +is_present = 1 AND (scan_generation < ?1 OR scan_generation > ?1)",
                            {generation_});
        // Read before the next statement replaces the count. Rows already marked missing are not
        // counted again: with 10 rows of older generations, 7 of them missing before, the result
        // is 3.
        const std::int64_t missing = connection_.changes();
        connection_.execute("UPDATE scan_runs SET completed_at = ?, status = 'completed', scanned_files = ?, "
                            "scanned_folders = ?, total_bytes = ?, missing_files = ? WHERE id = ?",
                            {utc_now(), totals_.files, totals_.folders, totals_.bytes, missing, run_id});
        connection_.commit();
        return missing;
    }

private:
    struct StoredFolder {
        std::string signature;
        std::int64_t file_count = 0;
        std::int64_t total_bytes = 0;
    };

    // Without a cancel query the scan cannot be cancelled. The exception passes through walk(),
    // which keeps the rows already written, and on to scan(), which records the cancel.
    void stop_if_cancelled() const
    {
        if (callbacks_.should_cancel && callbacks_.should_cancel()) {
            throw OperationCancelled(CANCEL_MESSAGE);
        }
    }

    // Handles one folder in two stages. The first goes through the entries, answers cancel and
    // pause requests, reports what cannot be indexed and collects the remaining files in kept_.
    // The second compares the folder's signature with the stored one: if they match, the kept
    // files are merely confirmed and the stored sums reused; if they differ, or the folder has no
    // row yet, each kept file is written in full and the sums are built anew.
    void visit_folder(const scan::FolderListing& listing)
    {
        for (const std::string& relative_path : listing.bad_names) {
            skip_bad_name(relative_path);
        }
        // Such a listing only brings names to report. It is not counted as a folder and gets no
        // folder row.
        if (listing.notices_only) {
            return;
        }
        ++totals_.folders;
        const std::string& folder = listing.relative_path;
        // The pointers left from the previous folder refer to a listing that no longer exists, so
        // they must go before anything is added.
        kept_.clear();
        for (const scan::ListedEntry& entry : listing.entries) {
            stop_if_cancelled();
            writer_.commit_if_due();
            if (callbacks_.wait_if_paused) {
                // Never hold the write lock through a pause.
                writer_.commit();
                callbacks_.wait_if_paused();
            }
            // Asked again because the operator may have cancelled during the pause; without this,
            // one more entry would be handled after it.
            stop_if_cancelled();
            // An unreadable entry is left out of kept_, so it is neither confirmed nor written,
            // and finish() treats a present row from an earlier scan as missing.
            if (entry.outcome == scan::ListedEntry::Outcome::unreadable) {
                skip_unreadable(folder, entry.name, entry.error);
                continue;
            }
            // Anything that is not a regular file is passed over silently and does not add to the
            // skipped count.
            if (entry.outcome == scan::ListedEntry::Outcome::not_regular) {
                continue;
            }
            // This is only a warning: the file stays in the scan and is kept like the others.
            if (entry.time_out_of_range) {
                report_time_out_of_range(folder, entry.name);
            }
            kept_.push_back(&entry);
        }
        const std::string& signature = listing.signature;

        const std::optional<StoredFolder> stored = stored_folder(folder);
        if (stored && stored->signature == signature) {
            // Only the rows of files the walk kept: a file deleted earlier
            // keeps its missing mark even though the signature matches.
            for (const scan::ListedEntry* file : kept_) {
                writer_.confirm_asset(folder, file->name, file->status);
            }
            writer_.write_folder(folder, listing.directory_mtime_ns, signature, stored->file_count,
                                 stored->total_bytes);
            // The stored sums stand in for adding up the files again: a folder stored with 12
            // files and 3000 bytes adds just that to the totals. Progress is not reported on this
            // path, only for files written in full.
            totals_.files += stored->file_count;
            totals_.bytes += stored->total_bytes;
            return;
        }

        std::int64_t folder_files = 0;
        std::int64_t folder_bytes = 0;
        for (const scan::ListedEntry* file : kept_) {
            // The last argument tells the writer whether the folder already had a row from an
            // earlier scan; it is false for a folder indexed for the first time.
            writer_.write_asset(folder, file->name, file->status, stored.has_value());
            // The folder's sums are kept apart from the scan's totals because they go into its own
            // row. Two files of 100 and 250 bytes store 2 and 350 there, whatever the totals had
            // reached before.
            ++folder_files;
            folder_bytes += file->status.size;
            ++totals_.files;
            totals_.bytes += file->status.size;
            report_progress(folder, file->name);
        }
        writer_.write_folder(folder, listing.directory_mtime_ns, signature, folder_files, folder_bytes);
    }

    // The folder's row as the last scan that indexed it left it.
    std::optional<StoredFolder> stored_folder(const std::string& folder)
    {
        // Bound without a copy: the caller's listing keeps the text alive through the step below,
        // and each call binds a new one before stepping.
        stored_folder_.bind(1, folder, true);
        std::optional<StoredFolder> stored;
        if (stored_folder_.step()) {
            // The signature is copied into a string of its own because the column's view ends with
            // the reset. The reset is needed only when a row came back, since step() resets the
            // statement itself at the end.
            stored = StoredFolder{std::string(stored_folder_.column_text(0)), stored_folder_.column_int(1),
                                  stored_folder_.column_int(2)};
            stored_folder_.reset();
        }
        return stored;
    }

    void report_progress(const std::string& folder, std::string_view name)
    {
        if (!callbacks_.progress) {
            return;
        }
        const Clock::time_point now = Clock::now();
        // A report goes out at every multiple of 250 files, and in between once 350 ms have passed
        // since the last one. File 500 is reported at once; file 501, reached 100 ms later, is
        // not. The path text is built only after this test, so most files cost no string work.
        if (totals_.files % PROGRESS_EVERY_FILES != 0 && now - last_report_ < PROGRESS_INTERVAL) {
            return;
        }
        const QString path = relative_text(folder, name);
        callbacks_.progress(ScanProgress{totals_.files, totals_.folders, totals_.bytes, path});
        // This is the time taken before the callback ran, so a slow callback uses up part of the
        // next interval.
        last_report_ = now;
    }

    // The project root has an empty folder path and must not give a leading slash: an empty folder
    // with a.mov gives a.mov, while shots with a.mov gives shots/a.mov.
    static QString relative_text(const std::string& folder, std::string_view name)
    {
        return folder.empty() ? utf8(name) : utf8(folder) + QLatin1Char('/') + utf8(name);
    }

    void report_time_out_of_range(const std::string& folder, std::string_view name)
    {
        const QString relative = relative_text(folder, name);
        scanner_log().warning(QStringLiteral("Asset time out of range, stored as the nearest representable time: %1")
                                  .arg(relative));
        events_.write_after_commit(project_, QStringLiteral("WARNING"), SCANNER_MODULE,
                                   QStringLiteral("Asset time out of range"),
                                   JsonObject{{"relative_path", relative.toStdString()}});
    }

    // An entry whose name cannot be stored as text is left out of the index,
    // where the operator can see it: the log, the project's events and the count.
    void skip_bad_name(const std::string& relative_path)
    {
        ++totals_.skipped;
        // The raw bytes are not valid text, so both the log and the event get the form made by
        // readable_bytes(). The log names the full path, the event the path within the project.
        const QString readable = readable_bytes(relative_path);
        scanner_log().warning(QStringLiteral("Skipped entry whose name is not valid UTF-8: %1")
                                  .arg(readable_bytes((project_.root / relative_path).string())));
        events_.write_after_commit(project_, QStringLiteral("WARNING"), SCANNER_MODULE,
                                   QStringLiteral("Asset skipped during scan"),
                                   JsonObject{{"relative_path", readable.toStdString()},
                                              {"error", "The name is not valid UTF-8."}});
    }

    // The error number comes from the listing rather than from errno, which later system calls may
    // have changed by now. As with bad names, the log gets the absolute path and the event the
    // relative one.
    void skip_unreadable(const std::string& folder, std::string_view name, int error_number)
    {
        ++totals_.skipped;
        std::filesystem::path absolute = project_.root;
        if (!folder.empty()) {
            absolute /= folder;
        }
        absolute /= std::string(name);
        const QString error = QString::fromUtf8(OsError::from_errno(error_number, absolute.string()).what());
        scanner_log().warning(
            QStringLiteral("Skipped unreadable asset %1: %2").arg(QString::fromStdString(absolute.string()), error));
        const QString relative = relative_text(folder, name);
        events_.write_after_commit(project_, QStringLiteral("WARNING"), SCANNER_MODULE,
                                   QStringLiteral("Asset skipped during scan"),
                                   JsonObject{{"relative_path", relative.toStdString()}, {"error", error.toStdString()}});
    }

    scan::FolderReader::StatusReader read_status_;
    db::Connection& connection_;
    const Project& project_;
    const ProjectEventLog& events_;
    const ScanCallbacks& callbacks_;
    ScanTotals& totals_;
    const std::string& generation_;
    scan::AssetBatchWriter writer_;
    scan::PreparedStatement stored_folder_;
    // Points into the listing being visited, so it is valid only during visit_folder(). Being a
    // member, it lets its storage be reused from folder to folder.
    std::vector<const scan::ListedEntry*> kept_;
    Clock::time_point last_report_;
};

} // namespace

ScannerService::ScannerService(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                               std::shared_ptr<const ProjectEventLog> events,
                               std::shared_ptr<const IntelligenceService> intelligence)
    : connect_(std::move(connect)),
      history_(std::move(history)),
      events_(std::move(events)),
      intelligence_(std::move(intelligence))
{
    // Both are used during a scan without a further null check, so a missing one is refused here.
    // The intelligence service may be null; the analysis after the scan is then left out.
    if (!history_ || !events_) {
        throw std::invalid_argument("ScannerService needs a history service and a project event log");
    }
}

void ScannerService::set_batch_size(std::int64_t size) const
{
    if (size < 1) {
        throw std::invalid_argument("Scan batch size must be at least 1, not " + std::to_string(size));
    }
    // A scan loads the size once as it starts, so a change takes effect with the next scan and not
    // in one under way.
    batch_size_.store(size);
}

// Runs in order: lock, history operation, run row, walk, completion, then events and analysis. A
// cancel or failure up to the completion of the history operation is recorded and thrown on to the
// caller. After that point, failures derived from std::exception in the final progress report or
// the analysis are logged, and the summary is still returned.
ScanSummary ScannerService::scan(const Project& project, const ScanProgressCallback& progress,
                                 const CancelQuery& should_cancel, const PauseWait& wait_if_paused) const
{
    // Held to the end, the closing analysis included: two scans of one
    // project at once would each mark missing the rows the other confirmed.
    // An operator's cancel ends the wait for it.
    const db::ProjectOperationLock lock(
        project, std::chrono::milliseconds(static_cast<std::int64_t>(connect_.timeout_seconds() * 1000)), [&] {
            // A cancel during the wait needs no record, as neither the history operation nor the
            // run row exists yet.
            if (should_cancel && should_cancel()) {
                throw OperationCancelled(CANCEL_MESSAGE);
            }
        });
    // Within a nested lock an enclosing operation on the project is still at work, and it must not
    // be closed as interrupted.
    if (lock.outermost()) {
        close_interrupted_operations(project, connect_, *history_, *events_);
    }

    // Taken after the lock is held, so time spent waiting for another operation does not count
    // towards the duration.
    const Clock::time_point started = Clock::now();
    const QString started_at = utc_now();
    const std::string generation = random_generation();
    const std::int64_t batch_size = batch_size_.load();
    const QString serial =
        history_->begin(project, QStringLiteral("scan"), QStringLiteral("Incremental project scan started"));

    ScanTotals totals;
    // Stays empty until the run row is inserted, which tells record_stop() whether there is a row
    // to update.
    std::optional<std::int64_t> run_id;
    ScanSummary summary;

    // Records a scan that stops: the run row, the history operation and an
    // event. Failures here are logged; the caller still sees the original error.
    const auto record_stop = [&](const QString& status, const QString& error, bool cancelled) {
        if (run_id) {
            try {
                // The scan's own connection callback has been left by the time this runs, so the
                // update opens a connection anew.
                connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
                    c.execute("UPDATE scan_runs SET completed_at = ?, status = ?, scanned_files = ?, "
                              "scanned_folders = ?, total_bytes = ?, error = ? WHERE id = ?",
                              {utc_now(), status, totals.files, totals.folders, totals.bytes, error, *run_id});
                });
            } catch (const std::exception& failure) {
                scanner_log().warning(QStringLiteral("Scan run %1 could not be marked %2: %3")
                                          .arg(QString::number(*run_id), status, QString::fromUtf8(failure.what())));
            }
        }
        // Has its own try block, so the history operation is closed even when the run row could
        // not be updated.
        try {
            history_->fail(project, serial, error, cancelled);
        } catch (const std::exception& failure) {
            scanner_log().warning(QStringLiteral("History operation %1 could not be marked %2: %3")
                                      .arg(serial, status, QString::fromUtf8(failure.what())));
        }
        if (cancelled) {
            events_->write_after_commit(project, QStringLiteral("INFO"), SCANNER_MODULE, error,
                                        JsonObject{{"files", totals.files}});
        } else {
            events_->write_after_commit(project, QStringLiteral("ERROR"), SCANNER_MODULE, QStringLiteral("Scan failed"),
                                        JsonObject{{"error", error.toStdString()}});
        }
    };

    try {
        connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
            c.execute("INSERT INTO scan_runs(started_at, status) VALUES (?, 'running')", {started_at});
            run_id = c.last_insert_rowid();
            // Committed before the walk, so the run row outlasts a rollback of later work and
            // record_stop() can still find it to mark it cancelled or failed.
            c.commit();
            // Room for what one timed transaction changes (about 200 ms of
            // rows with their index entries), so SQLite neither spills it to
            // the file early, which takes the exclusive lock, nor reads pages
            // again that it just wrote. A fixed size: memory stays flat.
            c.execute_script("PRAGMA cache_size = -" + std::to_string(SCAN_CACHE_KIB));
            const ScanCallbacks callbacks{progress, should_cancel, wait_if_paused};
            ScanPass pass(c, project, *events_, generation, batch_size, callbacks, totals,
                          [this](int folder_fd, const char* name, struct stat* status) {
                              return read_status(folder_fd, name, status);
                          });
            pass.walk();
            summary.missing = pass.finish(*run_id);
            // Covers the walk and the closing transaction, but not the analysis that follows the
            // scan.
            summary.duration_seconds = seconds_since(started);
        });
        summary.scan_id = *run_id;
        summary.files = totals.files;
        summary.folders = totals.folders;
        summary.bytes_total = totals.bytes;
        summary.skipped = totals.skipped;
        // Still inside the try block: if this throws, record_stop() changes the run row from
        // completed to failed, in line with the error the caller receives.
        history_->complete(project, serial,
                           QStringLiteral("Indexed %1 assets across %2 folders")
                               .arg(format_thousands(totals.files), format_thousands(totals.folders)));
    } catch (const OperationCancelled& cancelled) {
        // Caught ahead of the general handlers, so a cancel is recorded as cancelled, with an INFO
        // event instead of an ERROR.
        record_stop(QStringLiteral("cancelled"), cancelled.message(), true);
        throw;
    } catch (const std::exception& failure) {
        record_stop(QStringLiteral("failed"), QString::fromUtf8(failure.what()), false);
        throw;
    } catch (...) {
        // An exception of another type carries no text to show, but it must be recorded too, or
        // the run row would stay at running.
        record_stop(QStringLiteral("failed"), QStringLiteral("Unknown error"), false);
        throw;
    }

    // The scan and its history operation are committed as completed: what
    // follows can no longer undo that, so its failures are only reported.
    events_->write_after_commit(project, QStringLiteral("INFO"), SCANNER_MODULE,
                                QStringLiteral("Incremental scan completed"),
                                JsonObject{{"files", summary.files},
                                           {"folders", summary.folders},
                                           {"bytes", summary.bytes_total},
                                           {"missing", summary.missing},
                                           {"duration_seconds", round_half_even(summary.duration_seconds, 3)}});
    // Repeats the figures under the Performance module, with the duration unrounded and without
    // the missing count.
    events_->write_after_commit(project, QStringLiteral("INFO"), QStringLiteral("Performance"),
                                QStringLiteral("Incremental scanner performance recorded"),
                                JsonObject{{"files", summary.files},
                                           {"folders", summary.folders},
                                           {"bytes", summary.bytes_total},
                                           {"duration_seconds", summary.duration_seconds}});
    // Sent regardless of the limits in report_progress(), so even a scan that found every folder
    // unchanged gives one report.
    if (progress) {
        try {
            progress(ScanProgress{summary.files, summary.folders, summary.bytes_total, QStringLiteral("Complete")});
        } catch (const std::exception& failure) {
            scanner_log().warning(
                QStringLiteral("Final scan progress report failed: %1").arg(QString::fromUtf8(failure.what())));
        }
    }
    if (intelligence_) {
        try {
            // Nothing kept in memory, and the operator's cancel stops it at
            // the next file with nothing stored; the scan stays completed.
            intelligence_->analyze_changed_assets(project, {}, should_cancel);
        } catch (const OperationCancelled&) {
            // Not thrown on: the caller still gets the summary, because the scan itself did
            // complete.
            scanner_log().info(QStringLiteral("Asset analysis after the scan was cancelled; nothing of it was stored."));
            events_->write_after_commit(project, QStringLiteral("INFO"), SCANNER_MODULE,
                                        QStringLiteral("Asset analysis after scan cancelled"), JsonObject{});
        } catch (const std::exception& failure) {
            const QString error = QString::fromUtf8(failure.what());
            scanner_log().warning(QStringLiteral("Asset analysis after the scan failed: %1").arg(error));
            events_->write_after_commit(project, QStringLiteral("WARNING"), SCANNER_MODULE,
                                        QStringLiteral("Asset analysis after scan failed"),
                                        JsonObject{{"error", error.toStdString()}});
        }
    }
    return summary;
}

// Looks the name up relative to the open folder, so a renamed parent path does not matter. A
// symbolic link is described as itself and not as its target, which keeps links from passing as
// regular files. Returns 0, or -1 with the reason in errno.
int ScannerService::read_status(int folder_fd, const char* name, struct stat* status) const
{
    return ::fstatat(folder_fd, name, status, AT_SYMLINK_NOFOLLOW);
}

std::vector<AssetRecord> ScannerService::recent_assets(const Project& project, std::int64_t limit) const
{
    // Limits of 0 or -5 become 1, and 5000 becomes 2000. The lower bound matters because SQLite
    // reads a negative LIMIT as no limit at all.
    const std::int64_t bounded = std::clamp<std::int64_t>(limit, 1, 2000);
    return connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
        std::vector<AssetRecord> assets;
        // Present assets come first, then missing ones, each sorted by folder and name. The
        // modification time plays no part in the order, and the limit cuts off missing rows before
        // present ones.
        for (const auto& row : c.query("SELECT relative_path, name, extension, parent_path, size, modified_ns, "
                                       "mime_type, is_present FROM assets "
                                       "ORDER BY is_present DESC, parent_path, name LIMIT ?",
                                       {bounded})) {
            AssetRecord asset;
            asset.relative_path = row["relative_path"].as_text();
            asset.name = row["name"].as_text();
            asset.extension = row["extension"].as_text();
            asset.parent_path = row["parent_path"].as_text();
            asset.size = row["size"].as_int();
            asset.modified_ns = row["modified_ns"].as_int();
            const QString mime_type = row["mime_type"].as_text();
            // An empty type in the table means unknown, so the field is left unset instead of
            // holding an empty text.
            if (!mime_type.isEmpty()) {
                asset.mime_type = mime_type;
            }
            asset.is_present = row["is_present"].as_bool();
            assets.push_back(std::move(asset));
        }
        return assets;
    });
}

} // namespace tsvo
