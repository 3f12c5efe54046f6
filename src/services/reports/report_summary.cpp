/*
 * Gathers the figures of one report into a ReportSummary and turns that into the JSON payload.
 * read_report_summary writes the base counts first, then lets the report type choose at most one
 * helper that adds the newest matching run, and last derives warnings and recommendations from the
 * counts. The statistics object keeps insertion order, so the order of these steps is the order
 * readers see. Integers and reals stay distinct JSON kinds throughout, because statistic_text
 * chooses its formatting by kind.
 */
#include "services/reports/report_summary.hpp"

#include <array>
#include <string_view>

#include "core/constants.hpp"
#include "core/real_text.hpp"
#include "core/text.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo {

namespace {

using ordered_json = nlohmann::ordered_json;

// Copies the named columns of a row into the statistics: integers stay
// integers and reals stay reals; a NULL reads as 0 of the column's kind.
void add_columns(ordered_json& statistics, const db::Row& row, const std::vector<std::pair<const char*, bool>>& columns)
{
    // Each name serves both as the column looked up in the row and as the key in the report, so it
    // must match a column or alias of the query. The order of the list becomes the order of the
    // keys.
    for (const auto& [name, is_real] : columns) {
        if (is_real) {
            statistics[name] = row[name].as_optional_double().value_or(0.0);
        } else {
            statistics[name] = row[name].as_optional_int().value_or(0);
        }
    }
}

// The highest rowid stands for the latest run. Without a run the clone keys are left out
// altogether, so a reader can tell "never cloned" from a run that copied 0 files.
void add_clone_statistics(const db::ConnectionFactory& connect, const Project& project, ordered_json& statistics)
{
    connect.connect(project, "history.db", [&](db::Connection& c) {
        const auto row = c.query_one(
            "SELECT copied_files, skipped_files, failed_files, verified_files, duration_seconds, "
            "transfer_bytes_per_second FROM clone_runs ORDER BY rowid DESC LIMIT 1");
        if (row) {
            add_columns(statistics, *row,
                        {{"copied_files", false}, {"skipped_files", false}, {"failed_files", false},
                         {"verified_files", false}, {"duration_seconds", true},
                         {"transfer_bytes_per_second", true}});
        }
    });
}

void add_recovery_statistics(const db::ConnectionFactory& connect, const Project& project, ordered_json& statistics)
{
    connect.connect(project, "recovery.db", [&](db::Connection& c) {
        const auto row = c.query_one(
            "SELECT recovered_files, recovered_folders, failed_files, skipped_files, bytes_recovered, "
            "duration_seconds FROM recovery_operations ORDER BY rowid DESC LIMIT 1");
        if (row) {
            add_columns(statistics, *row,
                        {{"recovered_files", false}, {"recovered_folders", false}, {"failed_files", false},
                         {"skipped_files", false}, {"bytes_recovered", false}, {"duration_seconds", true}});
        }
    });
}

// The recommendations stored with a health run; a detail that is not an
// object holding a list of texts contributes none, with a warning.
QStringList stored_recommendations(const std::string& detail_json)
{
    QStringList recommendations;
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // check handles like a detail of the wrong shape.
    const auto detail = nlohmann::json::parse(detail_json, nullptr, false);
    const auto warn = [] {
        logging::logger("reports").warning(
            QStringLiteral("The latest health run's recommendations could not be read; the report omits them."));
    };
    if (detail.is_discarded() || !detail.is_object()) {
        warn();
        return {};
    }
    // A missing member is an ordinary case and gives an empty list without a warning; only a
    // member of the wrong shape is logged.
    const auto found = detail.find("recommendations");
    if (found == detail.end()) {
        return {};
    }
    if (!found->is_array()) {
        warn();
        return {};
    }
    for (const auto& item : *found) {
        // One item that is not text drops the whole list, including those already collected: ["Run
        // a scan", 3] gives no recommendations and one warning.
        if (!item.is_string()) {
            warn();
            return {};
        }
        recommendations.append(QString::fromStdString(item.get<std::string>()));
    }
    return recommendations;
}

// The aliases in the query rename the score columns to the keys the report shows. The stored
// recommendations replace the list rather than extend it, so this must run before
// read_report_summary appends its own.
void add_health_statistics(const db::ConnectionFactory& connect, const Project& project, ordered_json& statistics,
                           QStringList& recommendations)
{
    connect.connect(project, "logs.db", [&](db::Connection& c) {
        const auto row = c.query_one(
            "SELECT project_score AS project_health, storage_score AS storage_health, "
            "folder_score AS folder_health, asset_score AS asset_health, database_score AS database_health, "
            "detail_json FROM health_runs ORDER BY rowid DESC LIMIT 1");
        if (row) {
            add_columns(statistics, *row,
                        {{"project_health", false}, {"storage_health", false}, {"folder_health", false},
                         {"asset_health", false}, {"database_health", false}});
            recommendations = stored_recommendations((*row)["detail_json"].as_string());
        }
    });
}

} // namespace

ReportSummary read_report_summary(const db::ConnectionFactory& connect, const Project& project,
                                  const ProjectMetrics& metrics, const ReportStamp& stamp)
{
    ReportSummary summary{stamp, project};
    auto& statistics = summary.statistics;
    statistics["assets"] = metrics.assets;
    statistics["folders"] = metrics.folders;
    statistics["storage_bytes"] = metrics.bytes_total;
    statistics["missing_assets"] = metrics.missing;
    connect.connect(project, "history.db", [&](db::Connection& c) {
        // An aggregate without GROUP BY returns one row even for an empty table, so the row is
        // used without a test. The comparison counts as 1 or 0, so three operations with one
        // failure give 3 and 1. SUM over no rows is NULL, which COALESCE turns into 0.
        const auto row = c.query_one(
            "SELECT COUNT(*), COALESCE(SUM(status = 'failed'), 0) FROM operations");
        statistics["operations"] = (*row)[0].as_int();
        summary.errors = (*row)[1].as_int();
        statistics["errors"] = summary.errors;
    });
    // The comparisons expect the folded spelling. Types without a branch here, such as "audit" or
    // "rename", report the base counts alone.
    const QString& type = stamp.report_type;
    if (type == QLatin1String("clone")) {
        add_clone_statistics(connect, project, statistics);
    } else if (type == QLatin1String("recovery")) {
        add_recovery_statistics(connect, project, statistics);
    } else if (type == QLatin1String("health") || type == QLatin1String("project_summary")) {
        add_health_statistics(connect, project, statistics, summary.recommendations);
    }
    // This follows the type's own figures so that the reconnect advice comes after any advice
    // stored with the health run.
    if (metrics.missing > 0) {
        summary.warnings.append(
            QStringLiteral("%1 indexed assets are unavailable.").arg(format_thousands(metrics.missing)));
        summary.recommendations.append(QStringLiteral("Reconnect storage or run Smart Recovery."));
    }
    if (summary.errors > 0) {
        summary.warnings.append(QStringLiteral("%1 operation errors require review.").arg(summary.errors));
    }
    return summary;
}

// Reals need real_text() because dump() may print them with an exponent. The last line catches
// kinds that are not numbers, and a text would keep its JSON quotes there.
QString statistic_text(const nlohmann::ordered_json& value)
{
    if (value.is_number_float()) {
        return real_text(value.get<double>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<std::int64_t>());
    }
    return QString::fromStdString(value.dump());
}

// Members are printed in the order they are assigned, so moving a line changes the report's
// layout. The same figures go out under both "summary" and "statistics", and code that rewrites
// values in the payload has to treat both copies.
nlohmann::ordered_json report_payload(const ReportSummary& summary)
{
    const auto text = [](const QString& s) { return s.toStdString(); };
    const auto texts = [&](const QStringList& list) {
        // Starting from an explicit array makes an empty list print as [] where a default value
        // would print as null.
        ordered_json array = ordered_json::array();
        for (const auto& item : list) {
            array.push_back(text(item));
        }
        return array;
    };
    ordered_json payload = ordered_json::object();
    payload["product"] = std::string(APP_NAME);
    payload["report_serial"] = text(summary.stamp.serial);
    payload["report_type"] = text(summary.stamp.report_type);
    payload["generated_at"] = text(summary.stamp.generated_at);
    payload["user"] = text(summary.stamp.user);
    payload["machine"] = text(summary.stamp.machine.isEmpty() ? QStringLiteral("Unknown Machine")
                                                              : summary.stamp.machine);
    payload["software_version"] = std::string(APP_VERSION);
    ordered_json project = ordered_json::object();
    project["id"] = text(summary.project.project_id);
    project["name"] = text(summary.project.name);
    project["format_version"] = summary.project.format_version;
    payload["project"] = project;
    payload["summary"] = summary.statistics;
    payload["statistics"] = summary.statistics;
    payload["warnings"] = texts(summary.warnings);
    payload["errors"] = summary.errors;
    payload["recommendations"] = texts(summary.recommendations);
    return payload;
}

} // namespace tsvo
