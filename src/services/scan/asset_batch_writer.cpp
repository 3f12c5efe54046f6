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

constexpr std::string_view CONFIRM_ASSET =
    "UPDATE assets SET scan_generation = ?1, is_present = 1, last_seen_at = ?2 WHERE relative_path = ?3";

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

std::string_view decimal(std::uint64_t value, char (&buffer)[24])
{
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

} // namespace

AssetBatchWriter::AssetBatchWriter(db::Connection& connection, std::string generation, std::int64_t batch_size)
    : connection_(connection),
      generation_(std::move(generation)),
      batch_size_(batch_size > 0 ? static_cast<std::size_t>(batch_size)
                                 : throw std::invalid_argument("Batch size must be at least 1")),
      upsert_asset_(connection.handle(), UPSERT_ASSET),
      confirm_asset_(connection.handle(), CONFIRM_ASSET),
      upsert_folder_(connection.handle(), UPSERT_FOLDER)
{
}

AssetBatchWriter::~AssetBatchWriter() = default;

void AssetBatchWriter::queue_asset(bool confirm_only, std::string_view parent_path, std::string_view name,
                                   const FileStatus& status)
{
    if (assets_used_ == assets_.size()) {
        assets_.emplace_back();
    }
    PendingAsset& slot = assets_[assets_used_++];
    slot.confirm_only = confirm_only;
    slot.relative_path.assign(parent_path);
    if (!parent_path.empty()) {
        slot.relative_path.push_back('/');
    }
    slot.name_offset = slot.relative_path.size();
    slot.relative_path.append(name);
    slot.status = status;
    flush_if_full();
}

void AssetBatchWriter::write_asset(std::string_view parent_path, std::string_view name, const FileStatus& status)
{
    queue_asset(false, parent_path, name, status);
}

void AssetBatchWriter::confirm_asset(std::string_view parent_path, std::string_view name, const FileStatus& status)
{
    queue_asset(true, parent_path, name, status);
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
    if (assets_used_ + folders_used_ >= batch_size_) {
        flush();
    }
}

void AssetBatchWriter::flush()
{
    if (assets_used_ == 0 && folders_used_ == 0) {
        return;
    }
    const std::string now = utc_now().toStdString();
    if (!connection_.in_transaction()) {
        connection_.begin_immediate();
    }
    for (std::size_t i = 0; i < assets_used_; ++i) {
        const PendingAsset& asset = assets_[i];
        if (asset.confirm_only && confirm(asset, now)) {
            continue;
        }
        upsert(asset, now);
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
    connection_.commit();
    ++commits_;
    assets_used_ = 0;
    folders_used_ = 0;
}

bool AssetBatchWriter::confirm(const PendingAsset& asset, const std::string& now)
{
    confirm_asset_.bind(1, generation_, true);
    confirm_asset_.bind(2, now, true);
    confirm_asset_.bind(3, asset.relative_path, true);
    return confirm_asset_.run() > 0;
}

void AssetBatchWriter::upsert(const PendingAsset& asset, const std::string& now)
{
    const std::string_view path = asset.relative_path;
    const std::string_view name = path.substr(asset.name_offset);
    const std::string_view parent = asset.name_offset > 0 ? path.substr(0, asset.name_offset - 1) : std::string_view{};
    extension_of(name, extension_);
    char device[24];
    char inode[24];
    upsert_asset_.bind(1, path, true);
    upsert_asset_.bind(2, name, true);
    upsert_asset_.bind(3, extension_, true);
    upsert_asset_.bind(4, parent, true);
    upsert_asset_.bind(5, asset.status.size);
    upsert_asset_.bind(6, asset.status.modified_ns);
    upsert_asset_.bind(7, asset.status.created_ns);
    upsert_asset_.bind(8, decimal(asset.status.device, device), true);
    upsert_asset_.bind(9, decimal(asset.status.inode, inode), true);
    upsert_asset_.bind(10, mime_types_.type_for(extension_), true);
    upsert_asset_.bind(11, now, true);
    upsert_asset_.bind(12, generation_, true);
    upsert_asset_.run();
}

void AssetBatchWriter::discard()
{
    assets_used_ = 0;
    folders_used_ = 0;
}

} // namespace tsvo::scan
