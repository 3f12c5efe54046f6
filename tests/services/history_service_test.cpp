/*
 * Checks a history service against the project's databases: an operation begins, gathers items and
 * then completes or fails, and the tests compare the service's own listings with raw rows in
 * history.db, asset.db and logs.db. The fixture supplies the project and its connections, and the
 * service and its serial source are members used by helpers and tests alike. Later tests build on
 * completed operations to walk through undo and redo, then cover bounded listings, concurrent
 * writers and absent or damaged storage. Some edit the tables directly to reach states that the
 * service calls used here do not produce.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "services/history_service.hpp"
#include "support/project_fixture.hpp"
#include "utilities/identity.hpp"

namespace tsvo {
namespace {

// googletest builds a new fixture object for every test, so no test inherits another's service.
// The helpers read tables with plain SQL, which keeps the service's own reading code from masking
// a wrong write.
class HistoryServiceTest : public tsvo::testing::ProjectFixture {
protected:
    std::vector<db::Row> rows(std::string_view database, const std::string& sql) const
    {
        // The factory is asked anew for each query, so a test always names the database it
        // inspects and holds no connection open between steps.
        return connect().connect(project, database, [&](db::Connection& c) { return c.query(sql); });
    }

    // Everything completion or failure may write, as one comparable text.
    std::string footprint() const
    {
        // Every column is followed by a bar and every row by a newline. Event and audit ids are
        // part of the text, so even one extra log entry makes two footprints differ.
        std::string text;
        for (const auto& [database, sql] : std::vector<std::pair<std::string_view, std::string>>{
                 {"history.db", "SELECT serial, status, completed_at, summary, error_message, affected_files FROM operations"},
                 {"history.db", "SELECT operation_serial, ordinal, status FROM operation_items"},
                 {"history.db", "SELECT id, operation_serial, status FROM timeline_checkpoints"},
                 {"history.db", "SELECT id FROM audit_trail"},
                 {"asset.db", "SELECT * FROM operation_sync"},
                 {"logs.db", "SELECT * FROM operation_sync"},
                 {"logs.db", "SELECT id FROM events"},
             }) {
            for (const auto& row : rows(database, sql)) {
                for (std::size_t i = 0; i < row.size(); ++i) {
                    text += row[i].as_string() + "|";
                }
                text += "\n";
            }
        }
        return text;
    }

    // Runs one operation through begin, add_item and complete and returns its serial. The item
    // carries a target, a size and a 64-character hash, so a reversible operation made here also
    // yields a reversible item; the flag picks the kind as well.
    QString completed_operation(bool reversible, const QString& source = "a.mov")
    {
        const QString serial = history->begin(project, reversible ? "rename" : "scan", "started");
        history->add_item(project, serial, source, source + ".new", 10, QString(64, u'a'));
        history->complete(project, serial, "done " + source, reversible);
        return serial;
    }

    // Must stay above history: members are initialised in declaration order, and the history
    // initialiser takes this pointer.
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
};

TEST_F(HistoryServiceTest, CompletionFreezesTheOperation)
{
    const QString serial = history->begin(project, "rename_batch", "Renaming 2 files");
    EXPECT_EQ(serial, "TSVO-OP-00000001");
    const auto running = history->recent(project).at(0);
    EXPECT_EQ(running.status, "running");
    // No BeginOptions were passed, so this is the default reason; the cancellation test below
    // passes its own.
    EXPECT_EQ(running.reason, "Operator action");
    EXPECT_EQ(running.user, os_user_name());
    EXPECT_FALSE(running.completed_at);

    // The metadata is given with z before group on purpose: the manifest and audit checks below
    // expect the keys in sorted order.
    history->add_item(project, serial, "A/clip.mov", QStringLiteral("A/Szene_ß.mov"), 2048, QString(64, u'f'), "planned",
                      JsonObject{{"z", 1}, {"group", "g1"}});
    history->add_item(project, serial, "A/clip.wav");
    history->complete(project, serial, "Renamed 2 files", true);

    const OperationRecord done = history->recent(project).at(0);
    EXPECT_EQ(done.status, "completed");
    EXPECT_EQ(done.summary, "Renamed 2 files");
    EXPECT_TRUE(done.reversible);
    EXPECT_EQ(done.affected_files, 2);
    // Fatal rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(done.duration_ms);
    EXPECT_GE(*done.duration_ms, 0);

    const auto items = history->operation_items(project, serial);
    ASSERT_EQ(items.size(), 2u);
    // Ordinals start at 1, and completion has turned the item's planned status into completed.
    EXPECT_EQ(items[0], (OperationItem{1, "A/clip.mov", QStringLiteral("A/Szene_ß.mov"), 2048, QString(64, u'f'),
                                       "completed", JsonObject{{"group", "g1"}, {"z", 1}}}));
    EXPECT_EQ(items[1], (OperationItem{2, "A/clip.wav", std::nullopt, std::nullopt, std::nullopt, "completed", {}}));

    const auto checkpoint = rows("history.db", "SELECT label, scope, status, manifest_json FROM timeline_checkpoints");
    ASSERT_EQ(checkpoint.size(), 1u);
    EXPECT_EQ(checkpoint[0]["label"].as_string(), "Renamed 2 files");
    // The manifest is compared as exact text, so key order matters. Fields the second item never
    // received appear as null, its empty metadata as an empty object, and the non-ASCII target is
    // kept as UTF-8 instead of being escaped.
    EXPECT_EQ(checkpoint[0]["manifest_json"].as_string(),
              R"({"items":[{"metadata":{"group":"g1","z":1},"sha256":")" + std::string(64, 'f') +
                  R"(","size":2048,"source":"A/clip.mov","target":"A/Szene_ß.mov"},)"
                  R"({"metadata":{},"sha256":null,"size":null,"source":"A/clip.wav","target":null}],)"
                  R"("kind":"rename_batch","operation":"TSVO-OP-00000001"})");

    const auto audit = rows("history.db", "SELECT action, location, method, old_value, new_value, detail_json "
                                          "FROM audit_trail ORDER BY id");
    // One audit row per item, each carrying the operation's kind as its action.
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0]["method"].as_string(), "Tessivar Production Vexo");
    EXPECT_EQ(audit[0]["action"].as_string(), "rename_batch");
    EXPECT_EQ(audit[0]["detail_json"].as_string(), R"({"group":"g1","z":1})");
    // The second item has no target, which reaches the audit trail as SQL NULL and not as an empty
    // string.
    EXPECT_TRUE(audit[1]["new_value"].is_null());
    EXPECT_EQ(audit[1]["detail_json"].as_string(), "{}");

    // Completion also reaches the other two databases: their operation_sync rows must agree with
    // history.db.
    EXPECT_EQ(rows("asset.db", "SELECT state FROM operation_sync")[0][0].as_string(), "completed");
    EXPECT_EQ(rows("logs.db", "SELECT state FROM operation_sync")[0][0].as_string(), "completed");
    const auto event = rows("logs.db", "SELECT module, message, context_json FROM events ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(event[0]["message"].as_string(), "Operation committed to permanent history");
    EXPECT_EQ(event[0]["context_json"].as_string(), R"({"serial":"TSVO-OP-00000001"})");
}

// With no items there is still one checkpoint, whose manifest holds an empty list, but no audit
// rows, because those are written per item.
TEST_F(HistoryServiceTest, OperationWithoutItemsStillGetsACheckpoint)
{
    const QString serial = history->begin(project, "scan", "Incremental project scan started");
    history->complete(project, serial, "Indexed 0 assets across 1 folders");
    EXPECT_EQ(history->recent(project).at(0).affected_files, 0);
    EXPECT_EQ(rows("history.db", "SELECT manifest_json FROM timeline_checkpoints")[0][0].as_string(),
              R"({"items":[],"kind":"scan","operation":")" + serial.toStdString() + "\"}");
    EXPECT_TRUE(rows("history.db", "SELECT 1 FROM audit_trail").empty());
    const auto checkpoints = history->checkpoints(project);
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints[0].status, "available");
    EXPECT_EQ(checkpoints[0].scope, "project");
}

TEST_F(HistoryServiceTest, OperationsLeaveRunningOnceAndOnlyOnce)
{
    // Every entry tries to end an operation that has already ended. The calls are expected to
    // return quietly, so the evidence lies in the footprint and not in an exception.
    const std::vector<std::pair<std::string, std::function<void(const QString&)>>> misuses = {
        {"complete again", [&](const QString& s) { history->complete(project, s, "again", true); }},
        {"fail after completion", [&](const QString& s) { history->fail(project, s, "late failure"); }},
        {"cancel after completion", [&](const QString& s) { history->fail(project, s, "late cancel", true); }},
    };
    const QString completed = history->begin(project, "rename", "r");
    history->add_item(project, completed, "x");
    // The reversible argument is left out here, and the record checked at the end shows that it
    // defaults to false.
    history->complete(project, completed, "renamed");
    const QString failed = history->begin(project, "clone", "c");
    history->add_item(project, failed, "y");
    history->fail(project, failed, "disk full");

    // Taken after both operations have ended, so the six calls that follow, three misuses on two
    // serials, must leave it unchanged.
    const std::string before = footprint();
    for (const auto& serial : {completed, failed}) {
        for (const auto& [name, misuse] : misuses) {
            misuse(serial);
            EXPECT_EQ(footprint(), before) << name << " on " << serial.toStdString();
        }
    }
    // Records come newest first: index 0 is the failed clone and index 1 the earlier rename.
    const auto records = history->recent(project);
    EXPECT_EQ(records[0].status, "failed");
    EXPECT_EQ(records[0].error_message, "disk full");
    EXPECT_EQ(records[1].status, "completed");
    EXPECT_FALSE(records[1].reversible);
    EXPECT_EQ(history->operation_items(project, failed).at(0).status, "failed");
}

TEST_F(HistoryServiceTest, CancelledOperationsMarkTheirPlannedItems)
{
    const QString serial = history->begin(project, "recovery", "restore", BeginOptions{"Recovery Vexo"});
    history->add_item(project, serial, "one");
    // This item is already completed when the operation is cancelled. It must keep that status,
    // since cancelling rewrites the planned item only.
    history->add_item(project, serial, "two", std::nullopt, std::nullopt, std::nullopt, "completed");
    history->fail(project, serial, "Recovery cancelled by operator.", true);
    const auto items = history->operation_items(project, serial);
    EXPECT_EQ(items[0].status, "cancelled");
    EXPECT_EQ(items[1].status, "completed");
    const auto record = history->recent(project).at(0);
    EXPECT_EQ(record.status, "cancelled");
    EXPECT_EQ(record.reason, "Recovery Vexo");
    // A checkpoint belongs to a completed operation; a cancelled one leaves none behind.
    EXPECT_TRUE(history->checkpoints(project).empty());
}

TEST_F(HistoryServiceTest, UndoAndRedoFollowTheTimeline)
{
    const QString a = completed_operation(true, "a");
    const QString b = completed_operation(true, "b");
    // The newest operation is not reversible, so the lookups for undo have to step over it and
    // find b.
    completed_operation(false, "scan-after");
    EXPECT_EQ(history->latest_reversible_operation(project)->serial, b);
    EXPECT_EQ(history->latest_reversible_item(project)->source, "b");

    history->mark_undone(project, b, "TSVO-OP-UNDO-1");
    history->mark_undone(project, b, "TSVO-OP-UNDO-2");
    // Index 1 is b, because the scan that followed it takes index 0.
    EXPECT_EQ(history->recent(project, 10).at(1).undone_by, "TSVO-OP-UNDO-1") << "the first undo serial stays";
    EXPECT_EQ(history->latest_reversible_operation(project)->serial, a);

    history->mark_undone(project, a, "TSVO-OP-UNDO-3");
    EXPECT_FALSE(history->latest_reversible_operation(project));
    EXPECT_FALSE(history->latest_reversible_item(project));
    // Here a was undone after b, yet b is returned: the order is that of the operations
    // themselves, not of the moments they were undone. Redo can thus only be checked correctly
    // with both undone.
    EXPECT_EQ(history->latest_undone_operation(project)->serial, b) << "redo takes the newest undone operation";
    const auto restored = rows("history.db", "SELECT status, restored_at FROM timeline_checkpoints WHERE "
                                             "operation_serial = '" + b.toStdString() + "'");
    EXPECT_EQ(restored[0]["status"].as_string(), "restored");
    EXPECT_FALSE(restored[0]["restored_at"].is_null());

    // Redoing b returns it to the reversible ones and leaves a as the only undone operation. Its
    // checkpoint becomes available again and restored_at is cleared.
    history->mark_redone(project, b);
    EXPECT_EQ(history->latest_undone_operation(project)->serial, a);
    EXPECT_EQ(history->latest_reversible_operation(project)->serial, b);
    const auto available = rows("history.db", "SELECT status, restored_at FROM timeline_checkpoints WHERE "
                                              "operation_serial = '" + b.toStdString() + "'");
    EXPECT_EQ(available[0]["status"].as_string(), "available");
    EXPECT_TRUE(available[0]["restored_at"].is_null());
}

TEST_F(HistoryServiceTest, LatestReversibleItemNeedsEverythingToReverseIt)
{
    const QString serial = history->begin(project, "rename", "r");
    // Source, target and size are present but the hash is missing. That alone rules the item out,
    // while the operation is still found along with its item.
    history->add_item(project, serial, "a", QString("b"), 5, std::nullopt);
    history->complete(project, serial, "renamed", true);
    EXPECT_FALSE(history->latest_reversible_item(project));
    EXPECT_EQ(history->latest_reversible_operation(project)->items.size(), 1u);
}

TEST_F(HistoryServiceTest, DurationIsZeroForUnreadableOrBackwardTimes)
{
    for (const auto* started : {"not a time", "2999-01-01T00:00:00.000Z"}) {
        const QString serial = history->begin(project, "scan", "s");
        // The start time is overwritten in the table because begin takes no time from the caller.
        // One value cannot be parsed, the other lies far ahead of the completion time and would
        // give a negative duration.
        connect().connect(project, "history.db", [&](db::Connection& c) {
            c.execute("UPDATE operations SET started_at = ? WHERE serial = ?", {started, serial});
        });
        history->complete(project, serial, "done");
        // An empty optional does not equal 0, so this also demands that a duration was stored.
        EXPECT_EQ(history->recent(project).at(0).duration_ms, 0) << started;
    }
}

TEST_F(HistoryServiceTest, ListingsAreBounded)
{
    // Inserts 10001 rows, one more than the upper bound, so that the bound is what cuts the
    // listing. All share one started_at, which leaves the row id as the only thing that can tell
    // the newest.
    connect().connect(project, "history.db", [](db::Connection& c) {
        c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
                  "INSERT INTO operations(serial, kind, status, started_at) "
                  "SELECT printf('TSVO-OP-X%05d', i), 'scan', 'completed', '2026-01-01T00:00:00.000Z' FROM n");
    });
    // A limit of 0 is raised to 1, and the 20000 on the next line is lowered to 10000.
    EXPECT_EQ(history->recent(project, 0).size(), 1u);
    EXPECT_EQ(history->recent(project, 20000).size(), 10000u);
    EXPECT_EQ(history->recent(project, 1).at(0).serial, "TSVO-OP-X10001") << "newest is the highest row id";
}

TEST_F(HistoryServiceTest, ConcurrentItemsNeverShareAnOrdinal)
{
    const QString serial = history->begin(project, "smart-assign", "s");
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own service over the same project, so unique ordinals cannot
            // rest on a lock inside one HistoryService object. The serial source is shared, but
            // the operation already has its serial.
            const HistoryService own(connect(), serials);
            for (int i = 0; i < 30; ++i) {
                own.add_item(project, serial, QStringLiteral("t%1-%2").arg(t).arg(i));
            }
        });
    }
    // Both writers must be done before the items are read, or the count would depend on timing.
    for (auto& thread : threads) {
        thread.join();
    }
    // A set drops duplicates, so 60 distinct values prove that none was shared. With ordinals
    // starting at 1, a highest value of 60 also proves that there are no gaps.
    std::set<std::int64_t> ordinals;
    for (const auto& item : history->operation_items(project, serial)) {
        ordinals.insert(item.ordinal);
    }
    EXPECT_EQ(ordinals.size(), 60u);
    EXPECT_EQ(*ordinals.rbegin(), 60);
}

TEST_F(HistoryServiceTest, FailuresOfTheCallerAndAfterTheCommit)
{
    try {
        // An unknown serial is an error of the caller and throws, unlike ending a known operation
        // twice, which is ignored.
        history->complete(project, "TSVO-OP-99999999", "nothing");
        FAIL() << "expected an unknown serial";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown operation serial: TSVO-OP-99999999");
    }

    // A mirror that cannot be written does not undo a committed completion.
    std::filesystem::remove(project.vexo_root() / "logs.db");
    const QString serial = history->begin(project, "scan", "s");
    EXPECT_NO_THROW(history->complete(project, serial, "done"));
    EXPECT_EQ(history->recent(project).at(0).status, "completed");

    const QString broken = history->begin(project, "scan", "s");
    history->add_item(project, broken, "x");
    // Breaks the stored JSON behind the service's back; reading the items must then throw instead
    // of returning an item with empty metadata.
    connect().connect(project, "history.db", [&](db::Connection& c) {
        c.execute("UPDATE operation_items SET metadata_json = '{broken' WHERE operation_serial = ?", {broken});
    });
    EXPECT_ANY_THROW(history->operation_items(project, broken));
}

} // namespace
} // namespace tsvo
