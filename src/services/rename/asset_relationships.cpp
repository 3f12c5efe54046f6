/*
 * Connects asset grouping with the database: one function reads the metadata that decides the
 * groups, the other stores the groups' members. Reading returns one JSON object per file at the
 * same index, which is the shape group_files requires. Texts that cannot affect grouping are not
 * parsed. Storing runs one prepared statement for each member.
 */
#include "services/rename/asset_relationships.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "services/scan/prepared_statement.hpp"

namespace tsvo::rename {

namespace {

// Each path takes one bound parameter, and SQLite limits how many a statement may have. 1200 files
// are read as 500, 500 and 200.
constexpr std::size_t PATHS_PER_QUERY = 500;

// Only the identity keys of the metadata decide a group. A text that
// names none of them (and escapes nothing, so no key can be spelled with
// escapes) needs no parsing.
bool may_hold_identity(const std::string& text)
{
    // These words must cover the keys choose_group_basis looks up; "timecode" also finds
    // "start_timecode" and "camera" finds "camera_id". A key added there but not here would be
    // ignored. A chance match in a value only costs a parse.
    for (const char* word : {"clip_id", "umid", "timecode", "camera", "\\"}) {
        if (text.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

nlohmann::json parse_object(const std::string& text)
{
    if (!may_hold_identity(text)) {
        return nlohmann::json::object();
    }
    // With exceptions turned off, malformed text yields a discarded value. That is not an object,
    // so it ends as an empty one.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
}

} // namespace

std::vector<nlohmann::json> read_asset_metadata(db::Connection& asset_db, const std::vector<SourceFile>& files)
{
    // Starts with an empty object for every file, so files without a row need no handling later.
    std::vector<nlohmann::json> metadata(files.size(), nlohmann::json::object());
    for (std::size_t start = 0; start < files.size(); start += PATHS_PER_QUERY) {
        const std::size_t end = std::min(files.size(), start + PATHS_PER_QUERY);
        std::string sql = "SELECT relative_path, metadata_json FROM asset_intelligence WHERE relative_path IN (";
        db::Params params;
        params.reserve(end - start);
        // A path may occur more than once in files, so each keeps all its indexes and the row
        // found for it is copied to every one.
        std::unordered_map<std::string, std::vector<std::size_t>> positions;
        for (std::size_t i = start; i < end; ++i) {
            sql += i == start ? "?" : ", ?";
            std::string path = files[i].relative_path.toStdString();
            // The map copies the path here, before the next line moves it into the parameters.
            positions[path].push_back(i);
            params.emplace_back(std::move(path));
        }
        sql += ")";
        for (const db::Row& row : asset_db.query(sql, params)) {
            const auto found = positions.find(row[0].as_string());
            if (found == positions.end()) {
                continue;
            }
            const nlohmann::json object = parse_object(row[1].as_string());
            for (const std::size_t i : found->second) {
                metadata[i] = object;
            }
        }
    }
    return metadata;
}

void store_relationships(db::Connection& asset_db, const std::vector<AssetGroup>& groups, const QString& now)
{
    // Returns before a transaction is begun, so an empty call takes no write lock.
    if (groups.empty()) {
        return;
    }
    asset_db.begin_immediate();
    // On a repeated group and path only updated_at changes; the stored basis and confidence stay
    // as first written.
    scan::PreparedStatement upsert(asset_db.handle(),
                                   "INSERT INTO asset_relationships (group_id, relative_path, basis, confidence, updated_at) "
                                   "VALUES (?, ?, ?, ?, ?) "
                                   "ON CONFLICT (group_id, relative_path) DO UPDATE SET updated_at = excluded.updated_at");
    const std::string time = now.toStdString();
    // The time is the same for all rows, so it is bound once and relies on staying bound from run
    // to run. The loops bind only parameters 1 to 4.
    upsert.bind(5, std::string_view(time), true);
    for (const AssetGroup& group : groups) {
        // The texts are bound as views, so each string is declared in a scope that outlasts the
        // runs using it.
        const std::string group_id = group.group_id.toStdString();
        const std::string basis = group.basis.name.toStdString();
        for (const SourceFile& member : group.members) {
            const std::string path = member.relative_path.toStdString();
            upsert.bind(1, std::string_view(group_id));
            upsert.bind(2, std::string_view(path));
            upsert.bind(3, std::string_view(basis));
            upsert.bind(4, group.basis.confidence);
            upsert.run();
        }
    }
}

} // namespace tsvo::rename
