/*
 * Runs a project's health check from start to end and keeps the schedule for automatic runs.
 * verify gathers its numbers from helpers into one HealthCounts: database integrity, index size,
 * the pass over the assets, index findings and broken links. The counts become a report, which is
 * stamped, recorded and only then announced through two log events. The schedule lives apart from
 * this, as one row of settings.db.
 */
#include "services/health_service.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "services/health/asset_pass.hpp"
#include "services/health/database_integrity.hpp"
#include "services/health/health_run_record.hpp"
#include "services/health/health_scoring.hpp"
#include "services/health/index_counts.hpp"
#include "services/health/link_walk.hpp"
#include "services/operation_checkpoint.hpp"
#include "services/project_event_log.hpp"
#include "utilities/byte_meter.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/rounding.hpp"
#include "utilities/time.hpp"

namespace fs = std::filesystem;

namespace tsvo {

namespace {

// Accepted schedules in their stored form. set_schedule compares its cleaned input with these, so
// an entry must be lower case with underscores or it can never match.
constexpr std::array<const char*, 5> SCHEDULE_VALUES = {"manual", "daily", "after_import", "after_clone",
                                                       "after_recovery"};

struct HealthCheckpoints {
    CancelQuery cancel;
    PauseWait pause;
};

// Builds on ordered_json because it keeps the order in which the map yields its entries; plain
// nlohmann::json would sort the keys.
nlohmann::ordered_json json_of(const OrderedMap<QString>& map)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) {
        object[key.toStdString()] = value.toStdString();
    }
    return object;
}

nlohmann::ordered_json json_of(const OrderedMap<std::int64_t>& map)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) {
        object[key.toStdString()] = value;
    }
    return object;
}

// Writes two events for a finished run: the full result, raised to WARNING when the project is not
// healthy, and a short INFO entry with only the asset count and the time. Both use the same
// rounded duration, so they agree.
void write_run_events(const ProjectEventLog& events, const Project& project, const HealthReport& report,
                      double duration_seconds, const QString& trigger_name)
{
    // Keeps three decimals: 2.34567 seconds is logged as 2.346.
    const double duration = round_half_even(duration_seconds, 3);
    events.write_after_commit(project, report.healthy ? QStringLiteral("INFO") : QStringLiteral("WARNING"),
                              QStringLiteral("Health Vexo"), QStringLiteral("Project health verification completed"),
                              JsonObject{{"healthy", report.healthy},
                                         {"indexed_assets", report.indexed_assets},
                                         {"missing", report.missing_assets},
                                         {"changed", report.changed_assets},
                                         {"databases", json_of(report.database_results)},
                                         {"duration_seconds", duration},
                                         {"scores", json_of(report.category_scores)},
                                         {"trigger", trigger_name.toStdString()}});
    events.write_after_commit(project, QStringLiteral("INFO"), QStringLiteral("Performance"),
                              QStringLiteral("Health verification performance recorded"),
                              JsonObject{{"assets", report.indexed_assets}, {"duration_seconds", duration}});
}

} // namespace

// The event log may be null; verify then skips its events and still records the run.
HealthService::HealthService(db::ConnectionFactory connect, std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), events_(std::move(events))
{
}

HealthReport HealthService::verify(const Project& project, const HealthProgress& progress,
                                   bool verify_known_checksums, const QString& trigger_name,
                                   const CancelQuery& cancel, const PauseWait& pause,
                                   const HealthByteObserver& bytes) const
{
    const auto started = std::chrono::steady_clock::now();
    const HealthCheckpoints callbacks{cancel, pause};
    // Captures callbacks by reference, so copies handed to helpers are valid only while this call
    // runs.
    const auto checkpoint = [&] { operation_checkpoint(callbacks, HEALTH_CANCEL_MESSAGE); };

    health::HealthCounts counts;
    counts.database_results = health::check_database_integrity(connect_, project, checkpoint);
    const health::IndexSize index = health::count_index(connect_, project);
    counts.indexed_assets = index.assets;

    // Without a byte observer there is no meter. With one, the expected total is the summed size
    // of the assets with a stored digest, or 0 when checksums are not verified.
    std::optional<ByteMeter> meter;
    if (bytes) {
        meter.emplace(verify_known_checksums ? index.digest_bytes : 0, bytes);
    }
    // The error_code form keeps canonical from throwing when the root cannot be resolved; the pass
    // then gets the root as the project gives it.
    std::error_code error;
    fs::path resolved_root = fs::canonical(project.root, error);
    if (error) {
        resolved_root = project.root;
    }
    health::AssetPassOptions pass;
    pass.resolved_root = resolved_root;
    pass.total = index.assets;
    pass.hash = verify_known_checksums;
    pass.progress = progress;
    pass.checkpoint = checkpoint;
    pass.cancel = cancel;
    pass.cancel_message = HEALTH_CANCEL_MESSAGE;
    pass.meter = meter ? &*meter : nullptr;
    const health::AssetPassResult assets = health::run_asset_pass(connect_, project, pass);
    if (meter) {
        meter->finish();
    }
    counts.processed_assets = assets.processed;
    counts.missing_assets = assets.missing;
    counts.missing_devices = assets.missing_devices;
    counts.changed_assets = assets.changed;

    const health::IndexFindings findings = health::count_index_findings(connect_, project);
    counts.duplicate_assets = findings.duplicate_assets;
    counts.missing_metadata = findings.missing_metadata;
    counts.broken_links = health::count_broken_links(project.root, checkpoint);

    HealthReport report = health::derive_health_report(counts);
    // Set before recording, so the report that is recorded and the one that is returned carry the
    // same time.
    report.checked_at = utc_now();
    health::record_health_run(connect_, project, report, trigger_name);

    // Measured after the run is recorded, so the logged time includes that write. The steady clock
    // is not moved by changes to the system time.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (events_) {
        write_run_events(*events_, project, report, elapsed.count(), trigger_name);
    }
    return report;
}

void HealthService::set_schedule(const Project& project, const QString& schedule) const
{
    // For example, " After Import " is trimmed, folded to "after import" and becomes
    // "after_import". Each blank turns into its own underscore, so two blanks between the words
    // give "after__import", which is rejected.
    const QString value = casefold(schedule.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (std::find(SCHEDULE_VALUES.begin(), SCHEDULE_VALUES.end(), value.toStdString()) == SCHEDULE_VALUES.end()) {
        throw std::invalid_argument("Unsupported Health Vexo schedule.");
    }
    // Stored as a JSON text, quotes included, because schedule parses the column as JSON.
    const std::string value_json = write_json(nlohmann::json(value.toStdString()));
    connect_.connect(project, "settings.db", [&](db::Connection& c) {
        c.execute("INSERT INTO settings (scope, key, value_json, updated_at) VALUES ('health', 'schedule', ?, ?) "
                  "ON CONFLICT(scope, key) DO UPDATE SET value_json = excluded.value_json, "
                  "updated_at = excluded.updated_at",
                  {value_json, utc_now()});
    });
}

QString HealthService::schedule(const Project& project) const
{
    const std::optional<QString> stored = connect_.connect(project, "settings.db", [](db::Connection& c) {
        const std::optional<db::Row> row =
            c.query_one("SELECT value_json FROM settings WHERE scope = 'health' AND key = 'schedule'");
        return row ? std::optional<QString>((*row)[0].as_text()) : std::nullopt;
    });
    if (!stored) {
        return QStringLiteral("Manual");
    }
    // With exceptions turned off, a parse error yields a discarded value, which is not a string.
    // Broken JSON and JSON of another type therefore both end in the warning below.
    const nlohmann::json value = nlohmann::json::parse(stored->toStdString(), nullptr, false);
    if (!value.is_string()) {
        logging::logger("health").warning(
            QStringLiteral("The stored health schedule is not a text; Manual applies: %1").arg(*stored));
        return QStringLiteral("Manual");
    }
    return title_case(QString::fromStdString(value.get<std::string>()).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

} // namespace tsvo
