#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite_connection.hpp"
#include "services/scan/mime_cache.hpp"
#include "services/scan/prepared_statement.hpp"

namespace tsvo::scan {

// A file's status as the asset index records it.
struct FileStatus {
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t created_ns = 0;   // status-change time
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Collects a scan's writes to asset.db in memory and writes them to SQLite
// each time `batch_size` rows are waiting. Batches are committed by time,
// not by count: the write transaction that the first batch opens is
// committed once it has been open `commit_interval`, when the next batch is
// written or the scan calls commit_if_due() (it does between files), and
// the scan commits before it waits in a pause and when it ends. Each commit
// of a rollback-journal database syncs, writes and deletes a journal, which
// costs far more than the rows of one batch.
//
// After a commit by time the writer rests for REST_INTERVAL before it takes
// the lock again, queueing up to REST_BATCHES batches meanwhile, so that
// another connection waiting for the lock (whose busy handler looks again
// at most every 100 ms) gets it: the lock is held at most about the
// interval, then left free at least about 100 ms. Memory stays bounded by
// REST_BATCHES batches whatever the project's size. Three kinds of row count toward a batch alike:
// full asset rows of changed folders, confirmations of files in unchanged
// folders, and folder rows. A folder's row is queued after its files, so it
// is never committed before them. The waiting confirmations of one folder
// are written with one statement that names the files.
//
// Row storage is reused from batch to batch: after the first batch the
// writer allocates nothing per file.
class AssetBatchWriter {
public:
    static constexpr std::chrono::milliseconds DEFAULT_COMMIT_INTERVAL{100};
    static constexpr std::chrono::milliseconds REST_INTERVAL{150};
    static constexpr std::size_t REST_BATCHES = 32;

    AssetBatchWriter(db::Connection& connection, std::string generation, std::int64_t batch_size,
                     std::chrono::milliseconds commit_interval = DEFAULT_COMMIT_INTERVAL);
    ~AssetBatchWriter();
    AssetBatchWriter(const AssetBatchWriter&) = delete;
    AssetBatchWriter& operator=(const AssetBatchWriter&) = delete;

    // The whole row of a file of a changed folder: inserted, or updated in
    // place keeping first_seen_at, and keeping content_sha256 only while
    // size and modification time are unchanged. Extension and MIME type
    // ("" when unknown) are derived from the name. `row_expected` says the
    // folder was indexed before, so the row most likely exists: the writer
    // then first tries an update that leaves the indexes on name, folder,
    // extension and presence alone when those are unchanged.
    void write_asset(std::string_view parent_path, std::string_view name, const FileStatus& status,
                     bool row_expected = false);
    // A file of an unchanged folder: its existing row gets this scan's
    // generation, is present and was last seen now. Should the row be gone
    // (removed from the index by other means), it is written whole instead.
    void confirm_asset(std::string_view parent_path, std::string_view name, const FileStatus& status);
    void write_folder(std::string_view relative_path, std::int64_t directory_mtime_ns, std::string_view signature,
                      std::int64_t file_count, std::int64_t total_bytes);

    // Writes what is waiting, as one batch, into the open write transaction
    // (opening one if needed) without committing. A batch that fails part
    // way is taken back whole; batches written before it stay in the
    // transaction for the caller to commit or roll back.
    void write_waiting();
    // Commits the open write transaction once it has been open the commit
    // interval.
    void commit_if_due();
    // Commits the open write transaction, if any.
    void commit();
    // Forgets what is waiting, for a scan that stops.
    void discard();

    std::int64_t waiting() const { return static_cast<std::int64_t>(assets_used_ + folders_used_); }
    // Transactions committed so far.
    std::int64_t commits() const { return commits_; }

private:
    enum class Kind { insert, rewrite, confirm };
    struct PendingAsset {
        Kind kind = Kind::insert;
        std::string relative_path;
        std::size_t name_offset = 0;
        FileStatus status;

        std::string_view parent_path() const
        {
            return name_offset > 0 ? std::string_view(relative_path).substr(0, name_offset - 1) : std::string_view{};
        }
        std::string_view name() const { return std::string_view(relative_path).substr(name_offset); }
    };
    struct PendingFolder {
        std::string relative_path;
        std::int64_t directory_mtime_ns = 0;
        std::string signature;
        std::int64_t file_count = 0;
        std::int64_t total_bytes = 0;
    };

    void queue_asset(Kind kind, std::string_view parent_path, std::string_view name, const FileStatus& status);
    using Clock = std::chrono::steady_clock;

    void flush_if_full();
    // Confirms the waiting confirmations from `first` on that share its
    // folder, with one statement in the usual case; returns the index after
    // them.
    std::size_t confirm_folder_run(std::size_t first, const std::string& now);
    // The confirming update of one file; false when it found no row.
    bool confirm(const PendingAsset& asset, const std::string& now);
    void upsert(const PendingAsset& asset, const std::string& now);
    // Updates the row in place when its name, folder and extension match
    // and it is present; false when there was no such row.
    bool rewrite(const PendingAsset& asset, const std::string& now);
    // Binds the columns the upsert and the rewrite share: path, name,
    // extension, folder, status, MIME type, time and generation.
    void bind_row(PreparedStatement& statement, const PendingAsset& asset, const std::string& now);

    db::Connection& connection_;
    std::string generation_;
    std::size_t batch_size_;
    std::chrono::milliseconds commit_interval_;
    Clock::time_point opened_at_;
    Clock::time_point rest_until_;
    PreparedStatement upsert_asset_;
    PreparedStatement rewrite_asset_;
    PreparedStatement confirm_asset_;
    PreparedStatement confirm_present_names_;
    PreparedStatement confirm_missing_names_;
    PreparedStatement upsert_folder_;
    std::vector<PendingAsset> assets_;
    std::size_t assets_used_ = 0;
    std::vector<PendingFolder> folders_;
    std::size_t folders_used_ = 0;
    std::int64_t commits_ = 0;
    MimeCache mime_types_;
    std::string extension_;
    std::string names_json_;
};

} // namespace tsvo::scan
