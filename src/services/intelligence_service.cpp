#include "services/intelligence_service.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/image_sequence.hpp"
#include "services/media_probe.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* ASSET_DB = "asset.db";
const QString EVENT_MODULE = QStringLiteral("Asset Intelligence");
const QString EVENT_MESSAGE = QStringLiteral("Incremental film asset analysis completed");

// A present asset and what its stored result says about the file it saw.
// The stored size and time come from json_extract, which keeps JSON integers
// as 64-bit integers: compared as doubles, nanosecond times (above 2^53)
// would lose their last digits.
struct IndexedAsset {
    QString relative_path;
    bool unchanged = false;
};

std::int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

// Absolute, "." and ".." removed, links followed as far as the path exists.
std::filesystem::path resolve(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

bool same_integer(const db::Value& stored, std::int64_t current)
{
    return stored.is_integer() && stored.as_int() == current;
}

nlohmann::ordered_json text_array(const QStringList& texts)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& text : texts) {
        array.push_back(text.toStdString());
    }
    return array;
}

// The metadata object with its keys in code-point order, as it is stored.
JsonObject metadata_object(const std::filesystem::path& file, const struct stat& status, const QString& extension,
                           const Classification& classification)
{
    std::map<std::string, nlohmann::ordered_json> fields = {
        {"extension", extension.toStdString()},
        {"size", static_cast<std::int64_t>(status.st_size)},
        {"modified_ns", nanoseconds(status.st_mtim)},
        {"created_ns", nanoseconds(status.st_ctim)},
        {"evidence", text_array(classification.evidence)},
        {"sequence", sequence_facts(QString::fromStdString(file.filename().string()))},
    };
    nlohmann::ordered_json technical = technical_facts(file, extension);
    for (auto& [key, value] : technical.items()) {
        fields[key] = std::move(value);
    }
    nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
    for (auto& [key, value] : fields) {
        metadata.emplace(key, std::move(value));
    }
    return JsonObject(std::move(metadata));
}

std::vector<IndexedAsset> present_assets(db::Connection& connection)
{
    const auto rows = connection.query(
        "SELECT a.relative_path, a.size, a.modified_ns, "
        "json_extract(i.metadata_json, '$.size') AS known_size, "
        "json_extract(i.metadata_json, '$.modified_ns') AS known_modified_ns "
        "FROM assets AS a LEFT JOIN asset_intelligence AS i ON i.relative_path = a.relative_path "
        "WHERE a.is_present = 1 ORDER BY a.relative_path");
    std::vector<IndexedAsset> assets;
    assets.reserve(rows.size());
    for (const auto& row : rows) {
        assets.push_back(IndexedAsset{
            row["relative_path"].as_text(),
            same_integer(row["known_size"], row["size"].as_int())
                && same_integer(row["known_modified_ns"], row["modified_ns"].as_int()),
        });
    }
    return assets;
}

void store(db::Connection& connection, const std::vector<AssetIntelligence>& results)
{
    const JsonWriteOptions stored_form{.sort_keys = true, .ensure_ascii = true};
    for (const auto& result : results) {
        connection.execute(
            "INSERT INTO asset_intelligence (relative_path, category, confidence, metadata_json, analyzed_at) "
            "VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (relative_path) DO UPDATE SET category = excluded.category, "
            "confidence = excluded.confidence, metadata_json = excluded.metadata_json, "
            "analyzed_at = excluded.analyzed_at",
            {result.relative_path, result.category, result.confidence,
             write_json(result.metadata.value(), stored_form), result.analyzed_at});
    }
}

} // namespace

IntelligenceService::IntelligenceService(db::ConnectionFactory connect, std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), events_(std::move(events))
{
    if (!events_) {
        throw std::invalid_argument("IntelligenceService needs a project event log");
    }
}

Classification IntelligenceService::classify(const std::filesystem::path& path) const
{
    return classify_asset_path(path);
}

AssetIntelligence IntelligenceService::analyze_path(const std::filesystem::path& path,
                                                    const std::optional<QString>& relative_path) const
{
    const std::filesystem::path file = resolve(path);
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        throw OsError::from_errno(errno, file.string());
    }
    const Classification classification = classify(file);
    const QString extension = file_extension(QString::fromStdString(file.filename().string()));
    return AssetIntelligence{
        relative_path.value_or(readable_bytes(file.string())),
        classification.category,
        classification.confidence,
        metadata_object(file, status, extension, classification),
        utc_now(),
    };
}

std::vector<AssetIntelligence> IntelligenceService::analyze_project(const Project& project,
                                                                    const AnalysisProgress& progress) const
{
    const std::vector<IndexedAsset> assets =
        connect_.connect(project, ASSET_DB, [](db::Connection& c) { return present_assets(c); });
    const auto total = static_cast<std::int64_t>(assets.size());

    std::vector<AssetIntelligence> results;
    for (std::int64_t index = 0; index < total; ++index) {
        const IndexedAsset& asset = assets[static_cast<std::size_t>(index)];
        if (asset.unchanged) {
            continue;
        }
        try {
            results.push_back(analyze_path(project.root / asset.relative_path.toStdString(), asset.relative_path));
        } catch (const OsError&) {
            // Vanished or unreadable since the scan: the next scan settles it.
            continue;
        }
        if (progress) {
            progress(index + 1, total, asset.relative_path);
        }
    }

    if (!results.empty()) {
        connect_.connect(project, ASSET_DB, [&](db::Connection& c) { store(c, results); });
    }
    events_->write_after_commit(project, QStringLiteral("INFO"), EVENT_MODULE, EVENT_MESSAGE,
                                JsonObject{{"analyzed", static_cast<std::int64_t>(results.size())}, {"indexed", total}});
    return results;
}

std::vector<AssetIntelligence> IntelligenceService::list(const Project& project, std::int64_t limit) const
{
    const std::int64_t bounded = std::clamp<std::int64_t>(limit, 1, 10000);
    return connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
        std::vector<AssetIntelligence> results;
        for (const auto& row : c.query("SELECT relative_path, category, confidence, metadata_json, analyzed_at "
                                       "FROM asset_intelligence ORDER BY confidence DESC, relative_path ASC LIMIT ?",
                                       {bounded})) {
            JsonObject metadata;
            try {
                metadata = JsonObject::parse(row["metadata_json"].as_string());
            } catch (const std::exception&) {
                // Damaged metadata is shown as empty rather than hiding the result.
            }
            results.push_back(AssetIntelligence{row["relative_path"].as_text(), row["category"].as_text(),
                                                row["confidence"].as_double(), std::move(metadata),
                                                row["analyzed_at"].as_text()});
        }
        return results;
    });
}

} // namespace tsvo
