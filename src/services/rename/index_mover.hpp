#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "database/sqlite_connection.hpp"

namespace tsvo::rename {

// A file that moved, as the index names it: project-relative paths.
struct IndexMove {
    QString from{};
    QString to{};
    std::string sha256{};   // the verified digest of the file at `to`

    bool operator==(const IndexMove&) const = default;
};

// Brings the index of asset.db to where the files of one execution now
// are, in one transaction: the rows of displaced files go to their backup
// paths first, then every moving row goes through a temporary path to its
// target, so that chains and swaps within the batch never collide on the
// unique path. A row found at a target path beforehand describes no file
// (the place was verified free, or its file went to a backup) and is
// removed. A moved row keeps its identity and first-seen time and takes
// its new name, extension, parent, times, device and file id from the file
// at its new place, the verified digest and `now` as last seen.
// Relationship rows follow their files. A file without a row gets none.
void move_index_rows(db::Connection& asset_db, const std::filesystem::path& project_root,
                     const std::vector<IndexMove>& backups, const std::vector<IndexMove>& renames,
                     const QString& now);

// Brings rows along after a recovery returned files of an interrupted
// execution, in one transaction: the row at a move's origin goes to its
// destination (described from the file there) when it describes that file
// (the same device and file), or, for a file copied across volumes, when
// no row holds the destination. Rows of files that took each other's
// places pass through waiting paths. Whether the execution's index update
// had committed or not, the rows then name where the files are.
void follow_returned_files(db::Connection& asset_db, const std::filesystem::path& project_root,
                           const std::vector<IndexMove>& moves, const QString& now);

} // namespace tsvo::rename
