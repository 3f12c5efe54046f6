#include "services/rename/index_mover.hpp"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/scan/file_names.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo::rename {

namespace {

// A path no file of a project can have: rows wait under it between leaving
// their old path and taking their new one.
QString waiting_path(std::size_t index)
{
    return QStringLiteral("\u0001rename-moving/%1").arg(index);
}

void clear_path(db::Connection& c, const QString& path)
{
    c.execute("DELETE FROM assets WHERE relative_path = ?", {path});
    c.execute("DELETE FROM asset_relationships WHERE relative_path = ?", {path});
}

void rename_rows(db::Connection& c, const QString& from, const QString& to)
{
    c.execute("UPDATE assets SET relative_path = ? WHERE relative_path = ?", {to, from});
    c.execute("UPDATE asset_relationships SET relative_path = ? WHERE relative_path = ?", {to, from});
}

// The row at `path` described from the file there now; an empty digest
// keeps the one it had.
void describe(db::Connection& c, const std::filesystem::path& project_root, const QString& path,
              const std::string& sha256, const QString& now)
{
    const std::filesystem::path file = project_root / native_bytes(path);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        throw OsError::from_errno(errno, file.string());
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    const QString parent = slash < 0 ? QString() : path.left(slash);
    const auto ns = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    c.execute("UPDATE assets SET name = ?, extension = ?, parent_path = ?, size = ?, modified_ns = ?, "
              "created_ns = ?, device_id = ?, file_id = ?, content_sha256 = coalesce(?, content_sha256), "
              "last_seen_at = ? WHERE relative_path = ?",
              {name, scan::extension_of(name.toStdString()), parent, static_cast<std::int64_t>(status.st_size),
               ns(status.st_mtim), ns(status.st_ctim), std::to_string(status.st_dev), std::to_string(status.st_ino),
               sha256.empty() ? db::Param(nullptr) : db::Param(sha256), now, path});
    c.execute("UPDATE asset_relationships SET updated_at = ? WHERE relative_path = ?", {now, path});
}

} // namespace

void move_index_rows(db::Connection& asset_db, const std::filesystem::path& project_root,
                     const std::vector<IndexMove>& backups, const std::vector<IndexMove>& renames,
                     const QString& now)
{
    asset_db.begin_immediate();
    for (const IndexMove& backup : backups) {
        clear_path(asset_db, backup.to);
        rename_rows(asset_db, backup.from, backup.to);
        describe(asset_db, project_root, backup.to, backup.sha256, now);
    }
    for (std::size_t i = 0; i < renames.size(); ++i) {
        rename_rows(asset_db, renames[i].from, waiting_path(i));
    }
    for (const IndexMove& rename : renames) {
        clear_path(asset_db, rename.to);
    }
    for (std::size_t i = 0; i < renames.size(); ++i) {
        rename_rows(asset_db, waiting_path(i), renames[i].to);
        describe(asset_db, project_root, renames[i].to, renames[i].sha256, now);
    }
}

void follow_returned_files(db::Connection& asset_db, const std::filesystem::path& project_root,
                           const std::vector<IndexMove>& moves, const QString& now)
{
    const auto file_at = [&](const QString& path) -> std::optional<std::pair<std::string, std::string>> {
        struct stat status {};
        if (::lstat((project_root / native_bytes(path)).c_str(), &status) != 0) {
            return std::nullopt;
        }
        return std::pair(std::to_string(status.st_dev), std::to_string(status.st_ino));
    };
    // The row at `path`, by the device and file it recorded; nothing when none.
    const auto row_at = [&](const QString& path) -> std::optional<std::pair<std::string, std::string>> {
        const auto row = asset_db.query_one("SELECT device_id, file_id FROM assets WHERE relative_path = ?", {path});
        if (!row) {
            return std::nullopt;
        }
        return std::pair((*row)[0].as_string(), (*row)[1].as_string());
    };

    asset_db.begin_immediate();
    // A row follows when it describes the returned file (the same device
    // and file), or when nothing else holds its destination (a copy
    // across volumes changes the file's identity).
    std::vector<const IndexMove*> followers;
    for (const IndexMove& move : moves) {
        const auto file = file_at(move.to);
        const auto row = row_at(move.from);
        if (file && row && (*row == *file || !row_at(move.to))) {
            followers.push_back(&move);
        }
    }
    // Every follower leaves first, so rows of files that took each other's
    // places never meet.
    for (std::size_t i = 0; i < followers.size(); ++i) {
        rename_rows(asset_db, followers[i]->from, waiting_path(i));
    }
    for (std::size_t i = 0; i < followers.size(); ++i) {
        const QString& to = followers[i]->to;
        if (const auto there = row_at(to)) {
            if (*there == file_at(to)) {
                clear_path(asset_db, waiting_path(i));   // the file already has its row
                continue;
            }
            clear_path(asset_db, to);   // a row of a file no longer there
        }
        rename_rows(asset_db, waiting_path(i), to);
        describe(asset_db, project_root, to, followers[i]->sha256, now);
    }
}

} // namespace tsvo::rename
