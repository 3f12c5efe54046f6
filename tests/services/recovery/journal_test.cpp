/*
 * Drives the recovery journal of the service through rows written straight into recovery.db, and
 * checks what it reads back, merges and stamps. A checkpoint's state is not stored in these rows:
 * it follows from which of the two paths in its manifest exist under the project root, so the
 * tests first create or leave out those files. Distinct timestamps fix the expected order, newest
 * first. The last test also reads the project events, where a verification leaves its counts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "restore_fixture.hpp"

namespace tsvo {
namespace {

using testing::write_file;

// Adds to the shared fixture only what the journal needs: rows with a chosen time and a chosen,
// possibly broken, manifest.
class JournalTest : public testing::RestoreFixture {
protected:
    // A checkpoint as the rename engine records it.
    void checkpoint(const std::string& id, const std::string& created_at, const std::string& manifest,
                    const std::optional<std::string>& serial = std::nullopt, const std::string& label = "Rename")
    {
        // Written by SQL so that a test can store a manifest that does not parse. An absent serial
        // is bound as NULL and must come back as nullopt, not as an empty text.
        connect().connect(project, "recovery.db", [&](db::Connection& c) {
            c.execute("INSERT INTO checkpoints (id, created_at, label, operation_serial, manifest_json) "
                      "VALUES (?, ?, ?, ?, ?)",
                      {id, created_at, label, serial, manifest});
        });
    }

    // Fixed-width UTC times in January 2026, so text order is time order. Seconds carry into
    // minutes: at(2, 998) gives 2026-01-02T10:16:38.000Z. Keep `second` below 3600, since minutes
    // do not carry into the hour.
    static std::string at(int day, int second = 0)
    {
        char text[64];
        std::snprintf(text, sizeof text, "2026-01-%02dT10:%02d:%02d.000Z", day, second / 60, second % 60);
        return text;
    }
};

TEST_F(JournalTest, RecentGivesEachCheckpointTheStateOfItsFilesNewestFirst)
{
    write_file(project.root / "Footage/kept.mov", "k");
    write_file(project.root / "Footage/renamed.mov", "r");
    struct Case {
        const char* name;
        std::string manifest;
        std::string state;
    };
    // An existing target gives Recoverable whether or not the source is there, a source alone
    // gives Restored, and neither gives Needs attention. The last three manifests name no usable
    // paths and count as the project root, which exists, so they come out Recoverable rather than
    // failing the whole listing.
    const std::vector<Case> cases = {
        {"source only", R"({"source": "Footage/kept.mov", "target": "Footage/gone.mov"})", "Restored"},
        {"neither", R"({"source": "Footage/gone.mov", "target": "Other/gone.mov"})", "Needs attention"},
        {"both", R"({"source": "Footage/kept.mov", "target": "Footage/renamed.mov"})", "Recoverable"},
        {"target only", R"({"source": "Footage/gone.mov", "target": "Footage/renamed.mov"})", "Recoverable"},
        {"an empty manifest is the project root", "{}", "Recoverable"},
        {"a malformed manifest", "{\"source\": ", "Recoverable"},
        {"a manifest that is no object", "[\"Footage/gone.mov\"]", "Recoverable"},
    };
    // Case i is dated day i + 1, so cp-0 is the oldest and cp-6 the newest. Only cp-0 gets a
    // serial.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        checkpoint("cp-" + std::to_string(i), at(static_cast<int>(i) + 1), cases[i].manifest,
                   i == 0 ? std::optional<std::string>("TSVO-OP-1") : std::nullopt);
    }
    const std::vector<RecoveryCheckpoint> recent = service.recent(project);
    ASSERT_EQ(recent.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The list runs newest first, so case 0 is found at index 6 and case 6 at index 0.
        const RecoveryCheckpoint& found = recent[cases.size() - 1 - i];
        EXPECT_EQ(found.checkpoint_id.toStdString(), "cp-" + std::to_string(i));
        EXPECT_EQ(found.created_at.toStdString(), at(static_cast<int>(i) + 1));
        EXPECT_EQ(found.state.toStdString(), cases[i].state);
    }
    EXPECT_EQ(recent.back().operation_serial, "TSVO-OP-1");
    EXPECT_EQ(recent.front().operation_serial, std::nullopt);

    // The limit is clamped to 1..1000.
    EXPECT_EQ(service.recent(project, 0).size(), 1u);
    EXPECT_EQ(service.recent(project, -5).front().checkpoint_id, "cp-6");
    EXPECT_EQ(service.recent(project, 2).size(), 2u);
}

TEST_F(JournalTest, ActivityMergesRestoresAndCheckpointsByTimeNewestFirst)
{
    // The restores are dated days 1 and 3 and the checkpoints days 2 and 4, so the expected order
    // comes out only if the two tables are really interleaved.
    connect().connect(project, "recovery.db", [&](db::Connection& c) {
        c.execute("INSERT INTO recovery_operations (operation_serial, source_drive, destination, method, started_at, "
                  "status) VALUES ('TSVO-OP-1', '/', '/d', 'deep', ?, 'completed'), "
                  "('TSVO-OP-2', '/', '/d', 'quick', ?, 'running')",
                  {at(1), at(3)});
    });
    // No restore has the serial TSVO-OP-9: a checkpoint is listed with its own serial even when
    // nothing matches it. The next one has none and shows a dash.
    checkpoint("cp-a", at(2), "{}", std::string("TSVO-OP-9"), "Rename shots");
    checkpoint("cp-b", at(4), R"({"source": "gone", "target": "gone too"})", std::nullopt, "Rename stills");

    const auto rows_of = [&](std::int64_t limit) {
        std::vector<std::string> rows;
        for (const RecoveryActivityRow& row : service.activity(project, limit)) {
            rows.push_back((row.time + "|" + row.serial + "|" + row.title + "|" + row.state).toStdString());
        }
        return rows;
    };
    EXPECT_EQ(rows_of(100), (std::vector<std::string>{
                                at(4) + "|—|Rename stills|Needs attention",
                                at(3) + "|TSVO-OP-2|Quick Recovery|Running",
                                at(2) + "|TSVO-OP-9|Rename shots|Recoverable",
                                at(1) + "|TSVO-OP-1|Deep Recovery|Completed",
                            }));
    // One restore and one checkpoint are taken, then the newest is kept.
    EXPECT_EQ(rows_of(1), (std::vector<std::string>{at(4) + "|—|Rename stills|Needs attention"}));
    // Both tables hold two rows, so a limit of 3 gathers four and must still cut the merged list
    // to three.
    EXPECT_EQ(rows_of(3).size(), 3u);
}

TEST_F(JournalTest, VerifyCountsTheNewestThousandAndStampsOnlyThose)
{
    write_file(project.root / "kept.mov", "k");
    // Only the source exists, which is the Restored state. It counts as verified, not as needing
    // attention.
    checkpoint("fine", at(1), R"({"source": "kept.mov", "target": "gone.mov"})");
    EXPECT_EQ(service.verify_all(project), (RecoveryJournalCounts{1, 0}));
    ASSERT_FALSE(recovery_events().empty());
    EXPECT_EQ(recovery_events().front().level, "INFO");

    // 1,001 rows: the oldest is never looked at.
    connect().connect(project, "recovery.db", [&](db::Connection& c) {
        // Clears the stamp left by the first verification; otherwise a stamp on this row would not
        // prove that the second run set it.
        c.execute("UPDATE checkpoints SET verified_at = NULL");
        c.execute("INSERT INTO checkpoints (id, created_at, label, manifest_json) VALUES ('oldest', ?, 'x', '{}')",
                  {std::string("2025-12-31T00:00:00.000Z")});
        for (int i = 0; i < 999; ++i) {
            // True for i = 0, 333 and 666, so three rows point at files that do not exist.
            const bool lost = i % 333 == 0;
            c.execute("INSERT INTO checkpoints (id, created_at, label, manifest_json) VALUES (?, ?, 'x', ?)",
                      {"cp-" + std::to_string(i), at(2, i),
                       std::string(lost ? R"({"source": "a", "target": "b"})" : "{}")});
        }
    });
    // The newest thousand are the 999 new rows and the first one: 996 + 1 verified and 3 lost. Had
    // the oldest row been counted, its empty manifest would make it 998.
    EXPECT_EQ(service.verify_all(project), (RecoveryJournalCounts{997, 3}));
    // The three lost rows are stamped as well: the stamp says a row was checked, not that its
    // files were found.
    EXPECT_EQ(rows("recovery.db", "SELECT id FROM checkpoints WHERE verified_at IS NULL"), "oldest\n");
    const ProjectEvent event = recovery_events().front();
    EXPECT_EQ(event.level, "WARNING");
    EXPECT_EQ(event.message, "Recovery journal verified");
    EXPECT_EQ(event.context, (JsonObject{{"verified", 997}, {"needs_attention", 3}}));
}

} // namespace
} // namespace tsvo
