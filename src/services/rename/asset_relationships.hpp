#pragma once

#include <vector>

#include <QString>

#include <nlohmann/json.hpp>

#include "database/sqlite_connection.hpp"
#include "services/rename/asset_groups.hpp"

namespace tsvo::rename {

// The stored intelligence metadata of each file (same order) as far as
// grouping needs it, read from asset.db in chunks of 500 paths. A file
// without metadata, with a text that is not a JSON object or with one that
// names no identity key (clip id, UMID, timecode, camera) gets an empty
// object.
std::vector<nlohmann::json> read_asset_metadata(db::Connection& asset_db, const std::vector<SourceFile>& files);

// Remembers every member of every group in asset_relationships: new rows
// are inserted, an existing row of the same group and path only gets the
// new time. Runs in the connection's transaction.
void store_relationships(db::Connection& asset_db, const std::vector<AssetGroup>& groups, const QString& now);

} // namespace tsvo::rename
