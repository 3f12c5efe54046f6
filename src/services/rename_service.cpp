#include "services/rename_service.hpp"

#include <sys/stat.h>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/rename/asset_relationships.hpp"
#include "services/rename/pattern_json.hpp"
#include "services/rename/rename_preview_builder.hpp"
#include "services/rename/rename_sources.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* ASSET_DB = "asset.db";
constexpr const char* SETTINGS_DB = "settings.db";

void require_regular_file(const rename::SourceFile& file)
{
    struct stat status {};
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

std::vector<rename::AssetGroup> RenameService::detect_groups(const Project& project,
                                                             const std::vector<std::filesystem::path>& sources) const
{
    const std::vector<rename::SourceFile> files =
        sources.empty() ? indexed_files(project) : rename::expand_sources(project.root, sources);
    const auto metadata = connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
        return rename::read_asset_metadata(c, files);
    });
    for (const auto& file : files) {
        require_regular_file(file);
    }
    std::vector<rename::AssetGroup> groups = rename::group_files(project.project_id, files, metadata);
    connect_.connect(project, ASSET_DB,
                     [&](db::Connection& c) { rename::store_relationships(c, groups, utc_now()); });
    return groups;
}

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
    if (trimmed.isEmpty()) {
        throw UnsafeFileOperationError("Enter a name for the rename pattern.");
    }
    const std::string json = rename::stored_pattern_json(pattern);
    const QString now = utc_now();
    connect_.connect(project, SETTINGS_DB, [&](db::Connection& c) {
        c.execute("INSERT INTO rename_patterns (name, pattern_json, created_at, updated_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (name) DO UPDATE SET pattern_json = excluded.pattern_json, "
                  "updated_at = excluded.updated_at",
                  {trimmed, json, now, now});
    });
}

OrderedMap<RenamePattern> RenameService::patterns(const Project& project) const
{
    const auto rows = connect_.connect(project, SETTINGS_DB, [](db::Connection& c) {
        return c.query("SELECT name, pattern_json FROM rename_patterns ORDER BY name COLLATE NOCASE, name");
    });
    OrderedMap<RenamePattern> result;
    for (const db::Row& row : rows) {
        if (auto pattern = rename::pattern_from_stored_json(row[1].as_string())) {
            result.append(row[0].as_text(), std::move(*pattern));
        }
    }
    return result;
}

} // namespace tsvo
