/*
 * Turns the raw counts of a run into a report by plain arithmetic, without touching storage or
 * databases. Counts are copied first, since the health verdict, notes and scores are then read
 * from the report. Storage, folders and assets lose points per finding, databases score by the
 * share that passed, and the project score is the mean of these four.
 */
#include "services/health/health_scoring.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::health {

namespace {

// Penalties stop at 100, so a score never falls below zero: 30 gives 70, and 130 gives 0.
std::int64_t penalty_score(std::int64_t penalty)
{
    return 100 - std::min<std::int64_t>(100, penalty);
}

} // namespace

HealthReport derive_health_report(const HealthCounts& counts)
{
    HealthReport report;
    report.database_results = counts.database_results;
    report.indexed_assets = counts.indexed_assets;
    report.missing_assets = counts.missing_assets;
    report.changed_assets = counts.changed_assets;
    report.corrupted_assets = counts.changed_assets;
    report.duplicate_assets = counts.duplicate_assets;
    report.broken_links = counts.broken_links;
    report.missing_metadata = counts.missing_metadata;
    // Drives count as offline only if not one processed asset was found. Three of three missing on
    // two devices give 2; two of three missing give 0. The first test keeps an empty index from
    // counting as all missing.
    const bool everything_missing =
        counts.processed_assets > 0 && counts.missing_assets == counts.processed_assets;
    report.offline_drives = everything_missing ? counts.missing_devices : 0;

    std::int64_t databases_ok = 0;
    for (const auto& [name, result] : counts.database_results) {
        if (result == QStringLiteral("ok")) {
            ++databases_ok;
        }
    }
    const auto database_count = static_cast<std::int64_t>(counts.database_results.size());
    // Duplicates, broken links and missing metadata lower the scores but do not make a project
    // unhealthy.
    report.healthy = databases_ok == database_count && report.missing_assets == 0 && report.changed_assets == 0;

    const auto note = [&](std::int64_t count, const char* text) {
        if (count > 0) {
            report.notes.append(QString::fromUtf8(text).arg(format_thousands(count)));
        }
    };
    note(report.missing_assets, "%1 indexed assets are currently unavailable.");
    note(report.changed_assets, "%1 indexed assets changed after the last scan.");
    note(report.duplicate_assets, "%1 assets share duplicate content hashes.");
    note(report.broken_links, "%1 broken filesystem links were detected.");
    note(report.missing_metadata, "%1 assets are missing intelligence metadata.");

    // Six of seven intact databases give 85.7, rounded to 86. Having none gives 100 and avoids a
    // division by zero.
    const std::int64_t database_score =
        database_count == 0 ? 100
                            : round_half_even_to_int(100.0 * static_cast<double>(databases_ok) /
                                                     static_cast<double>(database_count));
    // Two missing assets that were the only ones, on one device, cost 16 + 35 points and leave 49.
    const std::int64_t storage_score = penalty_score(8 * report.missing_assets + 35 * report.offline_drives);
    const std::int64_t folder_score = penalty_score(15 * report.broken_links);
    // The same missing assets count here as well: two of them cost 10 points and leave 90.
    const std::int64_t asset_score = penalty_score(5 * report.missing_assets + 8 * report.changed_assets +
                                                   2 * report.duplicate_assets + 2 * report.missing_metadata);
    // Scores of 49, 100, 90 and 100 average 84.75 and give 85. An exact half goes to the even
    // number, so 84.5 becomes 84.
    const std::int64_t project_score = round_half_even_to_int(
        static_cast<double>(storage_score + folder_score + asset_score + database_score) / 4.0);
    report.category_scores.insert_or_assign(QStringLiteral("Project Health"), project_score);
    report.category_scores.insert_or_assign(QStringLiteral("Storage Health"), storage_score);
    report.category_scores.insert_or_assign(QStringLiteral("Folder Health"), folder_score);
    report.category_scores.insert_or_assign(QStringLiteral("Asset Health"), asset_score);
    report.category_scores.insert_or_assign(QStringLiteral("Database Health"), database_score);

    // The count only decides whether the advice appears; it is not part of the text.
    const auto recommend = [&](std::int64_t count, const char* text) {
        if (count > 0) {
            report.recommendations.append(QString::fromUtf8(text));
        }
    };
    recommend(report.missing_assets, "Reconnect offline storage or run Smart Recovery.");
    recommend(report.changed_assets, "Verify changed media and refresh checksums.");
    recommend(report.duplicate_assets, "Review duplicate content before delivery or archive.");
    recommend(report.missing_metadata, "Run Asset Intelligence for unclassified media.");
    return report;
}

} // namespace tsvo::health
