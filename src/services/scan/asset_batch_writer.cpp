#include "services/scan/asset_batch_writer.hpp"

#include <charconv>
#include <stdexcept>

#include "services/scan/file_names.hpp"
#include "utilities/time.hpp"

namespace tsvo::scan {

namespace {

constexpr std::string_view UPSERT_ASSET = R"sql(
INSERT INTO assets(relative_path, name, extension, parent_path, size, modified_ns, created_ns, device_id, file_id,
                   mime_type, first_seen_at, last_seen_at, scan_generation)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11, ?12)
ON CONFLICT(relative_path) DO UPDATE SET
    name = excluded.name,
    extension = excluded.extension,
    parent_path = excluded.parent_path,
    content_sha256 = CASE WHEN assets.size = excluded.size AND assets.modified_ns = excluded.modified_ns
                          THEN assets.content_sha256 ELSE NULL END,
    size = excluded.size,
    modified_ns = excluded.modified_ns,
    created_ns = excluded.created_ns,
    device_id = excluded.device_id,
    file_id = excluded.file_id,
    mime_type = excluded.mime_type,
    last_seen_at = excluded.last_seen_at,
    scan_generation = excluded.scan_generation,
    is_present = 1
)sql";

// The same row as the upsert writes, for a row that exists with the same
// name, folder and extension and is present. SQLite rewrites the entries of
// every index on a column an UPDATE sets, changed or not: leaving out the
// columns that already hold their values spares the folder, extension and
// presence indexes, so only the generation index changes.
constexpr std::string_view REWRITE_ASSET = R"sql(
UPDATE assets SET
    content_sha256 = CASE WHEN size = ?5 AND modified_ns = ?6 THEN content_sha256 ELSE NULL END,
    size = ?5,
    modified_ns = ?6,
    created_ns = ?7,
    device_id = ?8,
    file_id = ?9,
    mime_type = ?10,
    last_seen_at = ?11,
    scan_generation = ?12
WHERE relative_path = ?1 AND name = ?2 AND extension = ?3 AND parent_path = ?4 AND +is_present = 1
)sql";

constexpr std::string_view CONFIRM_ASSET =
    "UPDATE assets SET scan_generation = ?1, is_present = 1, last_seen_at = ?2 WHERE relative_path = ?3";

// The rows of one folder whose names are in a JSON array, in one statement.
// Rows already present do not name is_present among the columns they set,
// so SQLite leaves its index alone for them; rows marked missing earlier
// are confirmed by the second statement. The unary "+" keeps the planner on
// the folder's index rather than the far larger is_present one.
constexpr std::string_view CONFIRM_PRESENT_NAMES = R"sql(
UPDATE assets SET scan_generation = ?1, last_seen_at = ?2
WHERE parent_path = ?3 AND +is_present = 1 AND name IN (SELECT value FROM json_each(?4))
)sql";

constexpr std::string_view CONFIRM_MISSING_NAMES = R"sql(
UPDATE assets SET scan_generation = ?1, last_seen_at = ?2, is_present = 1
WHERE parent_path = ?3 AND +is_present = 0 AND name IN (SELECT value FROM json_each(?4))
)sql";

constexpr std::string_view UPSERT_FOLDER = R"sql(
INSERT INTO folder_index(relative_path, directory_mtime_ns, entry_signature, file_count, total_bytes, scanned_at,
                         scan_generation)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
ON CONFLICT(relative_path) DO UPDATE SET
    directory_mtime_ns = excluded.directory_mtime_ns,
    entry_signature = excluded.entry_signature,
    file_count = excluded.file_count,
    total_bytes = excluded.total_bytes,
    scanned_at = excluded.scanned_at,
    scan_generation = excluded.scan_generation
)sql";

// Appends `text` (valid UTF-8) to `out` as a JSON string.
void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string_view decimal(std::uint64_t value, char (&buffer)[24])
{
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

} // namespace

AssetBatchWriter::AssetBatchWriter(db::Connection& connection, std::string generation, std::int64_t batch_size,
                                   std::chrono::milliseconds commit_interval)
    : connection_(connection),
      generation_(std::move(generation)),
      batch_size_(batch_size > 0 ? static_cast<std::size_t>(batch_size)
                                 : throw std::invalid_argument("Batch size must be at least 1")),
      commit_interval_(commit_interval),
      upsert_asset_(connection.handle(), UPSERT_ASSET),
      rewrite_asset_(connection.handle(), REWRITE_ASSET),
      confirm_asset_(connection.handle(), CONFIRM_ASSET),
      confirm_present_names_(connection.handle(), CONFIRM_PRESENT_NAMES),
      confirm_missing_names_(connection.handle(), CONFIRM_MISSING_NAMES),
      upsert_folder_(connection.handle(), UPSERT_FOLDER)
{
}

AssetBatchWriter::~AssetBatchWriter() = default;

void AssetBatchWriter::queue_asset(Kind kind, std::string_view parent_path, std::string_view name,
                                   const FileStatus& status)
{
    if (assets_used_ == assets_.size()) {
        assets_.emplace_back();
    }
    PendingAsset& slot = assets_[assets_used_++];
    slot.kind = kind;
    slot.relative_path.assign(parent_path);
    if (!parent_path.empty()) {
        slot.relative_path.push_back('/');
    }
    slot.name_offset = slot.relative_path.size();
    slot.relative_path.append(name);
    slot.status = status;
    flush_if_full();
}

void AssetBatchWriter::write_asset(std::string_view parent_path, std::string_view name, const FileStatus& status,
                                   bool row_expected)
{
    queue_asset(row_expected ? Kind::rewrite : Kind::insert, parent_path, name, status);
}

void AssetBatchWriter::confirm_asset(std::string_view parent_path, std::string_view name, const FileStatus& status)
{
    queue_asset(Kind::confirm, parent_path, name, status);
}

void AssetBatchWriter::write_folder(std::string_view relative_path, std::int64_t directory_mtime_ns,
                                    std::string_view signature, std::int64_t file_count, std::int64_t total_bytes)
{
    if (folders_used_ == folders_.size()) {
        folders_.emplace_back();
    }
    PendingFolder& slot = folders_[folders_used_++];
    slot.relative_path.assign(relative_path);
    slot.directory_mtime_ns = directory_mtime_ns;
    slot.signature.assign(signature);
    slot.file_count = file_count;
    slot.total_bytes = total_bytes;
    flush_if_full();
}

void AssetBatchWriter::flush_if_full()
{
    const std::size_t waiting = assets_used_ + folders_used_;
    if (waiting < batch_size_) {
        return;
    }
    // Resting after a commit: others get the lock while rows queue, up to
    // a bound that keeps memory flat whatever the project's size.
    if (!connection_.in_transaction() && Clock::now() < rest_until_ && waiting < batch_size_ * REST_BATCHES) {
        return;
    }
    write_waiting();
    commit_if_due();
}

void AssetBatchWriter::commit_if_due()
{
    if (connection_.in_transaction() && Clock::now() - opened_at_ >= commit_interval_) {
        commit();
        rest_until_ = Clock::now() + REST_INTERVAL;
    }
}

void AssetBatchWriter::commit()
{
    if (!connection_.in_transaction()) {
        return;
    }
    connection_.commit();
    ++commits_;
}

void AssetBatchWriter::write_waiting()
{
    if (assets_used_ == 0 && folders_used_ == 0) {
        return;
    }
    const std::string now = utc_now().toStdString();
    if (!connection_.in_transaction()) {
        connection_.begin_immediate();
        opened_at_ = Clock::now();
    }
    // A batch is written whole or not at all: a failure part-way takes back
    // only this batch, and the batches written before it can still be kept.
    // Rows queued while resting go in as several batches of one savepoint.
    connection_.execute_script("SAVEPOINT asset_batch");
    try {
        for (std::size_t i = 0; i < assets_used_;) {
            const PendingAsset& asset = assets_[i];
            if (asset.kind == Kind::confirm) {
                i = confirm_folder_run(i, now);
                continue;
            }
            if (asset.kind == Kind::insert || !rewrite(asset, now)) {
                upsert(asset, now);
            }
            ++i;
        }
        for (std::size_t i = 0; i < folders_used_; ++i) {
            const PendingFolder& folder = folders_[i];
            upsert_folder_.bind(1, folder.relative_path, true);
            upsert_folder_.bind(2, folder.directory_mtime_ns);
            upsert_folder_.bind(3, folder.signature, true);
            upsert_folder_.bind(4, folder.file_count);
            upsert_folder_.bind(5, folder.total_bytes);
            upsert_folder_.bind(6, now, true);
            upsert_folder_.bind(7, generation_, true);
            upsert_folder_.run();
        }
    } catch (...) {
        try {
            connection_.execute_script("ROLLBACK TO asset_batch; RELEASE asset_batch");
        } catch (...) {
            // The batch's own failure is what the caller needs to see.
        }
        throw;
    }
    connection_.execute_script("RELEASE asset_batch");
    assets_used_ = 0;
    folders_used_ = 0;
}

std::size_t AssetBatchWriter::confirm_folder_run(std::size_t first, const std::string& now)
{
    const std::string_view parent = assets_[first].parent_path();
    std::size_t end = first;
    names_json_.assign(1, '[');
    for (; end < assets_used_ && assets_[end].kind == Kind::confirm && assets_[end].parent_path() == parent; ++end) {
        if (end != first) {
            names_json_.push_back(',');
        }
        append_json_string(names_json_, assets_[end].name());
    }
    names_json_.push_back(']');
    const auto expected = static_cast<std::int64_t>(end - first);

    std::int64_t confirmed = 0;
    for (PreparedStatement* statement : {&confirm_present_names_, &confirm_missing_names_}) {
        statement->bind(1, generation_, true);
        statement->bind(2, now, true);
        statement->bind(3, parent, true);
        statement->bind(4, names_json_, true);
        confirmed += statement->run();
        if (confirmed >= expected) {
            return end;
        }
    }
    // Some row is gone from the index: confirm file by file and write the
    // missing rows whole. Rows confirmed above are merely confirmed again.
    for (std::size_t i = first; i < end; ++i) {
        if (!confirm(assets_[i], now)) {
            upsert(assets_[i], now);
        }
    }
    return end;
}

bool AssetBatchWriter::confirm(const PendingAsset& asset, const std::string& now)
{
    confirm_asset_.bind(1, generation_, true);
    confirm_asset_.bind(2, now, true);
    confirm_asset_.bind(3, asset.relative_path, true);
    return confirm_asset_.run() > 0;
}

void AssetBatchWriter::bind_row(PreparedStatement& statement, const PendingAsset& asset, const std::string& now)
{
    const std::string_view name = asset.name();
    extension_of(name, extension_);
    char device[24];
    char inode[24];
    statement.bind(1, asset.relative_path, true);
    statement.bind(2, name, true);
    statement.bind(3, extension_, true);
    statement.bind(4, asset.parent_path(), true);
    statement.bind(5, asset.status.size);
    statement.bind(6, asset.status.modified_ns);
    statement.bind(7, asset.status.created_ns);
    // The digits live on this stack frame only: bound as copies.
    statement.bind(8, decimal(asset.status.device, device));
    statement.bind(9, decimal(asset.status.inode, inode));
    statement.bind(10, mime_types_.type_for(extension_), true);
    statement.bind(11, now, true);
    statement.bind(12, generation_, true);
}

void AssetBatchWriter::upsert(const PendingAsset& asset, const std::string& now)
{
    bind_row(upsert_asset_, asset, now);
    upsert_asset_.run();
}

bool AssetBatchWriter::rewrite(const PendingAsset& asset, const std::string& now)
{
    bind_row(rewrite_asset_, asset, now);
    return rewrite_asset_.run() > 0;
}

void AssetBatchWriter::discard()
{
    assets_used_ = 0;
    folders_used_ = 0;
}

} // namespace tsvo::scan
