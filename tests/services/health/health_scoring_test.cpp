/*
 * Runs hand-made counts through derive_health_report and checks the scores, healthy flag, offline
 * drives, notes and recommendations that come out. No project or database file is needed: one
 * helper builds seven database results and a lambda fills in the other counts. The expected
 * numbers fix the weights and the rounding, so a change to either fails rows of the table.
 */
#include <gtest/gtest.h>

#include <array>

#include "services/health/health_scoring.hpp"

namespace tsvo::health {
namespace {

// The first ok_count of seven databases pass and the rest report damage: 6 makes db0 to db5 ok and
// db6 fail, a share of 6 / 7 or 85.71 percent.
OrderedMap<QString> databases(int ok_count)
{
    OrderedMap<QString> results;
    for (int i = 0; i < 7; ++i) {
        results.insert_or_assign(QStringLiteral("db%1").arg(i),
                                 i < ok_count ? QStringLiteral("ok") : QStringLiteral("row 1 missing from index"));
    }
    return results;
}

const char* const MISSING_NOTE = "indexed assets are currently unavailable.";
const char* const CHANGED_NOTE = "indexed assets changed after the last scan.";
const char* const DUPLICATE_NOTE = "assets share duplicate content hashes.";
const char* const LINK_NOTE = "broken filesystem links were detected.";
const char* const METADATA_NOTE = "assets are missing intelligence metadata.";
// These go with missing, changed, duplicate and unclassified assets; a broken link gets a note but
// no recommendation.
const QString RECONNECT = QStringLiteral("Reconnect offline storage or run Smart Recovery.");
const QString REFRESH = QStringLiteral("Verify changed media and refresh checksums.");
const QString REVIEW = QStringLiteral("Review duplicate content before delivery or archive.");
const QString ANALYSE = QStringLiteral("Run Asset Intelligence for unclassified media.");

// The count is passed as text because the note shows it formatted, such as "1,500".
QString note(const char* count, const char* text)
{
    return QString::fromUtf8(count) + QLatin1Char(' ') + QString::fromUtf8(text);
}

TEST(HealthScoring, CountsGiveScoresNotesAndRecommendationsInOrder)
{
    struct Case {
        const char* label;
        HealthCounts counts;
        // Project, Storage, Folder, Asset, Database.
        std::array<std::int64_t, 5> scores;
        bool healthy;
        std::int64_t offline;
        QStringList notes;
        QStringList recommendations;
    };
    const auto counts = [](int ok, std::int64_t processed, std::int64_t missing, std::int64_t devices,
                           std::int64_t changed, std::int64_t duplicates, std::int64_t links,
                           std::int64_t metadata) {
        // `processed` fills two neighbouring fields, so those two counts are equal in each row.
        return HealthCounts{databases(ok), processed, processed, missing, devices, changed, duplicates, links,
                            metadata};
    };
    // Project Health is the mean of the other four rounded scores, halves going to the even
    // number: (6 + 100 + 85 + 100) / 4 = 72.75 gives 73, while 98.5 gives 98 and 93.5 gives 94.
    // Missing or changed assets and failed databases make a project unhealthy; duplicates, broken
    // links and missing metadata only cost points. Drives count as offline only when no asset is
    // present: 2 of 4 missing gives 0, 3 of 3 on two drives gives 2.
    const Case cases[] = {
        {"empty index", counts(7, 0, 0, 0, 0, 0, 0, 0), {100, 100, 100, 100, 100}, true, 0, {}, {}},
        {"one of ten missing", counts(7, 10, 1, 1, 0, 0, 0, 0), {97, 92, 100, 95, 100}, false, 0,
         {note("1", MISSING_NOTE)}, {RECONNECT}},
        {"all three missing on two drives", counts(7, 3, 3, 2, 0, 0, 0, 0), {73, 6, 100, 85, 100}, false, 2,
         {note("3", MISSING_NOTE)}, {RECONNECT}},
        {"duplicates alone stay healthy", counts(7, 3, 0, 0, 0, 2, 0, 0), {99, 100, 100, 96, 100}, true, 0,
         {note("2", DUPLICATE_NOTE)}, {REVIEW}},
        {"one changed", counts(7, 5, 0, 0, 1, 0, 0, 0), {98, 100, 100, 92, 100}, false, 0,
         {note("1", CHANGED_NOTE)}, {REFRESH}},
        {"metadata alone: 99.5 rounds to the even 100", counts(7, 1, 0, 0, 0, 0, 0, 1),
         {100, 100, 100, 98, 100}, true, 0,
         {note("1", METADATA_NOTE)}, {ANALYSE}},
        {"a broken link: 96.25 rounds to 96, no recommendation", counts(7, 0, 0, 0, 0, 0, 1, 0),
         {96, 100, 85, 100, 100}, true, 0, {note("1", LINK_NOTE)}, {}},
        {"six of seven databases: 85.71 rounds to 86, 96.5 to 96", counts(6, 0, 0, 0, 0, 0, 0, 0),
         {96, 100, 100, 100, 86}, false, 0, {}, {}},
        {"98.5 rounds to the even 98", counts(7, 0, 0, 0, 0, 0, 0, 3), {98, 100, 100, 94, 100}, true, 0,
         {note("3", METADATA_NOTE)}, {ANALYSE}},
        {"some missing, some present: no offline drive, 93.5 to 94", counts(7, 4, 2, 2, 0, 0, 0, 0),
         {94, 84, 100, 90, 100}, false, 0, {note("2", MISSING_NOTE)}, {RECONNECT}},
        {"every count, thousands separated, scores floored at 0", counts(7, 1500, 1500, 1, 0, 1234, 7, 2000),
         {25, 0, 0, 0, 100}, false, 1,
         {note("1,500", MISSING_NOTE), note("1,234", DUPLICATE_NOTE), note("7", LINK_NOTE),
          note("2,000", METADATA_NOTE)},
         {RECONNECT, REVIEW, ANALYSE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HealthReport report = derive_health_report(c.counts);
        const std::array<std::int64_t, 5> scores = {
            report.category_scores.at(QStringLiteral("Project Health")),
            report.category_scores.at(QStringLiteral("Storage Health")),
            report.category_scores.at(QStringLiteral("Folder Health")),
            report.category_scores.at(QStringLiteral("Asset Health")),
            report.category_scores.at(QStringLiteral("Database Health")),
        };
        EXPECT_EQ(scores, c.scores);
        QStringList keys;
        // Walks the map in its own order, since the lookups by key above would not notice
        // categories that changed places.
        for (const auto& [key, value] : report.category_scores) {
            keys << key;
        }
        EXPECT_EQ(keys, (QStringList{"Project Health", "Storage Health", "Folder Health", "Asset Health",
                                     "Database Health"}));
        EXPECT_EQ(report.healthy, c.healthy);
        EXPECT_EQ(report.offline_drives, c.offline);
        EXPECT_EQ(report.notes, c.notes);
        EXPECT_EQ(report.recommendations, c.recommendations);
        // The report gives the changed count a second time under this name.
        EXPECT_EQ(report.corrupted_assets, report.changed_assets);
    }
}

} // namespace
} // namespace tsvo::health
