/*
 * Stores a finished health report as one row: the five scores go into columns of their own, while
 * the counts and recommendations are packed into a JSON text.
 */
#include "services/health/health_run_record.hpp"

#include <nlohmann/json.hpp>

#include "utilities/json_writer.hpp"

namespace tsvo::health {

std::string health_run_detail_json(const HealthReport& report)
{
    // Converted one by one, as the JSON library has no built-in conversion from QString.
    nlohmann::json recommendations = nlohmann::json::array();
    for (const QString& text : report.recommendations) {
        recommendations.push_back(text.toStdString());
    }
    // nlohmann::json keeps object keys sorted by default, so the stored order does not depend on
    // this list.
    const nlohmann::json detail = {
        {"broken_links", report.broken_links},
        {"changed", report.changed_assets},
        {"duplicates", report.duplicate_assets},
        {"missing", report.missing_assets},
        {"missing_metadata", report.missing_metadata},
        {"offline_drives", report.offline_drives},
        {"recommendations", recommendations},
    };
    return write_json(detail);
}

void record_health_run(const db::ConnectionFactory& connect, const Project& project, const HealthReport& report,
                       const QString& trigger_name)
{
    // The keys must match those derive_health_report fills in, letter for letter.
    const auto score = [&](const char* key) { return report.category_scores.at(QString::fromUtf8(key)); };
    connect.connect(project, "logs.db", [&](db::Connection& c) {
        // Values are bound by position and must stay in the order of the columns.
        c.execute("INSERT INTO health_runs (checked_at, trigger_name, project_score, storage_score, folder_score, "
                  "asset_score, database_score, detail_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  {report.checked_at, trigger_name, score("Project Health"), score("Storage Health"),
                   score("Folder Health"), score("Asset Health"), score("Database Health"),
                   health_run_detail_json(report)});
    });
}

} // namespace tsvo::health
