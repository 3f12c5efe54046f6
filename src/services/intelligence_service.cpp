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
#include "services/scan/prepared_statement.hpp"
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

// Present assets are read this many at a time, in path order, so memory
// stays flat whatever the project's size.
constexpr std::int64_t ANALYSIS_CHUNK = 500;

// The next present assets after `after` in path order.
std::vector<IndexedAsset> present_assets_after(db::Connection& connection, const QString& after)
{
    const auto rows = connection.query(
        "SELECT a.relative_path, a.size, a.modified_ns, "
        "json_extract(i.metadata_json, '$.size') AS known_size, "
        "json_extract(i.metadata_json, '$.modified_ns') AS known_modified_ns "
        "FROM assets AS a LEFT JOIN asset_intelligence AS i ON i.relative_path = a.relative_path "
        // "+" keeps the planner off the presence index, which would visit
        // every present row for each chunk: the path index reads only the
        // chunk's rows.
        "WHERE +a.is_present = 1 AND a.relative_path > ? ORDER BY a.relative_path LIMIT ?",
        {after, ANALYSIS_CHUNK});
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

// Results wait in a temporary table of the run's own connection: writing
// there takes no lock on asset.db, so other connections can write while the
// files are probed, and memory stays flat. The run ends by moving them into
// asset_intelligence in one transaction.
void create_pending_results(db::Connection& connection)
{
    connection.execute_script("CREATE TEMP TABLE IF NOT EXISTS pending_intelligence ("
                              "relative_path TEXT PRIMARY KEY, category TEXT NOT NULL, confidence REAL NOT NULL, "
                              "metadata_json TEXT NOT NULL, analyzed_at TEXT NOT NULL); "
                              "DELETE FROM temp.pending_intelligence");
}

// Sets a batch of results aside in one transaction of the temporary table.
void stage(db::Connection& connection, scan::PreparedStatement& insert, const std::vector<AssetIntelligence>& results)
{
    if (results.empty()) {
        return;
    }
    const JsonWriteOptions stored_form{.sort_keys = true, .ensure_ascii = true};
    connection.execute_script("BEGIN");
    try {
        for (const auto& result : results) {
            const std::string path = result.relative_path.toStdString();
            const std::string category = result.category.toStdString();
            const std::string metadata = write_json(result.metadata.value(), stored_form);
            const std::string analyzed_at = result.analyzed_at.toStdString();
            insert.bind(1, path);
            insert.bind(2, category);
            insert.bind(3, result.confidence);
            insert.bind(4, metadata);
            insert.bind(5, analyzed_at);
            insert.run();
        }
    } catch (...) {
        connection.rollback();
        throw;
    }
    connection.commit();
}

void store_pending(db::Connection& connection)
{
    connection.begin_immediate();
    connection.execute("INSERT INTO asset_intelligence (relative_path, category, confidence, metadata_json, analyzed_at) "
                       "SELECT relative_path, category, confidence, metadata_json, analyzed_at "
                       "FROM temp.pending_intelligence WHERE true "
                       "ON CONFLICT (relative_path) DO UPDATE SET category = excluded.category, "
                       "confidence = excluded.confidence, metadata_json = excluded.metadata_json, "
                       "analyzed_at = excluded.analyzed_at");
    connection.commit();
    connection.execute_script("DROP TABLE temp.pending_intelligence");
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
    return analyze_resolved(resolve(path), relative_path);
}

AssetIntelligence IntelligenceService::analyze_resolved(const std::filesystem::path& file,
                                                        const std::optional<QString>& relative_path) const
{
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
    std::vector<AssetIntelligence> results;
    analyze_changed_assets(
        project, [&](const AssetIntelligence& result) { results.push_back(result); }, {}, progress);
    return results;
}

std::int64_t IntelligenceService::analyze_changed_assets(const Project& project, const AnalysisSink& each_result,
                                                         const AnalysisCancel& should_cancel,
                                                         const AnalysisProgress& progress) const
{
    std::int64_t analyzed = 0;
    std::int64_t total = 0;
    connect_.connect(project, ASSET_DB, [&](db::Connection& c) {
        total = (*c.query_one("SELECT COUNT(*) FROM assets WHERE is_present = 1"))[0].as_int();
        create_pending_results(c);
        scan::PreparedStatement stage_result(c.handle(),
                                             "INSERT OR REPLACE INTO temp.pending_intelligence "
                                             "(relative_path, category, confidence, metadata_json, analyzed_at) "
                                             "VALUES (?1, ?2, ?3, ?4, ?5)");
        std::vector<AssetIntelligence> batch;
        std::int64_t index = 0;
        // The scan indexes real files in real folders only, never through a
        // link: resolving the root once gives each file's resolved path.
        const std::filesystem::path root = resolve(project.root);
        QString after;
        for (;;) {
            const std::vector<IndexedAsset> assets = present_assets_after(c, after);
            for (const IndexedAsset& asset : assets) {
                ++index;
                if (asset.unchanged) {
                    continue;
                }
                if (should_cancel && should_cancel()) {
                    throw OperationCancelled(QStringLiteral("Asset analysis cancelled by operator."));
                }
                try {
                    batch.push_back(analyze_resolved(root / asset.relative_path.toStdString(), asset.relative_path));
                } catch (const OsError&) {
                    // Vanished or unreadable since the scan: the next scan settles it.
                    continue;
                }
                if (progress) {
                    progress(std::min(index, total), total, asset.relative_path);
                }
            }
            stage(c, stage_result, batch);   // asset.db itself stays unlocked
            analyzed += static_cast<std::int64_t>(batch.size());
            if (each_result) {
                for (const AssetIntelligence& result : batch) {
                    each_result(result);
                }
            }
            batch.clear();
            if (static_cast<std::int64_t>(assets.size()) < ANALYSIS_CHUNK) {
                break;
            }
            after = assets.back().relative_path;
        }
        // A failure or a cancel before this point leaves asset.db as it was:
        // the temporary table goes with the connection.
        store_pending(c);
    });
    events_->write_after_commit(project, QStringLiteral("INFO"), EVENT_MODULE, EVENT_MESSAGE,
                                JsonObject{{"analyzed", analyzed}, {"indexed", total}});
    return analyzed;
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
