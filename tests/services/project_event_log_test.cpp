/*
 * Checks how project events reach the events table of a project's logs.db, written directly or
 * moved there from a buffer of earlier log records. The fixture shares one buffer between the
 * log() helper, which fills it, and the event log, which drains it. Rows are read back with plain
 * SQL, so their stored form and order are checked apart from the class. The later tests make the
 * database unwritable and look at what the buffer and the caller are left with.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "services/project_event_log.hpp"
#include "support/project_fixture.hpp"
#include "utilities/logging/startup_buffer.hpp"

namespace tsvo {
namespace {

using logging::BufferedRecord;
using logging::LogRecord;

class ProjectEventLogTest : public tsvo::testing::ProjectFixture {
protected:
    std::vector<db::Row> rows() const
    {
        return connect().connect(project, "logs.db", [](db::Connection& c) {
            return c.query("SELECT at, level, logger, module, message, context_json FROM events ORDER BY id");
        });
    }

    void log(const QString& message)
    {
        buffer.handle(LogRecord{std::chrono::system_clock::now(), logging::Level::Info, "tessivar_file_vexo.scanner",
                                message, {}});
    }

    logging::StartupBuffer buffer{100};
    // Holds a pointer to buffer, so buffer has to stay declared above it: members are built in
    // that order and destroyed in reverse.
    ProjectEventLog events{connect(), &buffer};
};

TEST_F(ProjectEventLogTest, WriteStoresOneRowWithSortedContext)
{
    events.write(project, "warning", "Scanner", "Asset skipped during scan");
    events.write(project, "INFO", "Project Vexo", "Portable project note saved",
                 JsonObject{{"zeta", 1}, {"name", "Café ✓"}, {"alpha", nlohmann::ordered_json::array({2, 1})}});
    // The context went in as zeta, name, alpha and is stored as alpha, name, zeta. Sorting applies
    // to object keys, so the array stays [2,1].
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["level"].as_string(), "WARNING");
    EXPECT_EQ(stored[0]["logger"].as_string(), "tessivar_file_vexo");
    EXPECT_EQ(stored[0]["module"].as_string(), "Scanner");
    EXPECT_EQ(stored[0]["context_json"].as_string(), "{}");
    EXPECT_EQ(stored[0]["at"].as_string().size(), 24u);
    EXPECT_EQ(stored[1]["context_json"].as_string(), R"({"alpha":[2,1],"name":"Café ✓","zeta":1})");

    const auto recent = events.recent(project, 1);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].message, "Portable project note saved");
    EXPECT_EQ(recent[0].context["zeta"], 1);
}

TEST_F(ProjectEventLogTest, FlushMovesBufferedRecordsInOrder)
{
    log("first");
    log("second");
    EXPECT_EQ(events.flush_application_buffer(project), 2);
    EXPECT_EQ(buffer.size(), 0u);
    // A second flush that moves nothing shows the first one took the records out, so they are not
    // stored twice.
    EXPECT_EQ(events.flush_application_buffer(project), 0);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["message"].as_string(), "first");
    EXPECT_EQ(stored[1]["message"].as_string(), "second");
    EXPECT_EQ(stored[0]["module"].as_string(), "Application");
    EXPECT_EQ(stored[0]["logger"].as_string(), "tessivar_file_vexo.scanner");
    EXPECT_EQ(stored[0]["context_json"].as_string(), "{}");
    EXPECT_NE(stored[0]["at"].as_string().find("+00:00"), std::string::npos);
}

TEST_F(ProjectEventLogTest, FailedFlushPutsRecordsBackAheadOfNewerOnes)
{
    log("first");
    log("second");
    db::Connection holder = db::Connection::open(db::ConnectionFactory::database_path(project, "logs.db"), {});
    holder.execute_script("BEGIN EXCLUSIVE");

    const ProjectEventLog impatient(db::ConnectionFactory(1.0), &buffer);
    // The order checked below holds wherever the 200 ms fall, because this record is logged after
    // the other two.
    std::thread newer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        log("logged during the flush");
    });
    EXPECT_THROW(impatient.flush_application_buffer(project), db::SqliteError);
    // EXPECT_THROW does not leave the test when it fails, so this join is reached; destroying a
    // thread that is still joinable would end the process.
    newer.join();
    holder.rollback();

    const auto waiting = buffer.snapshot();
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting[0].message, "first");
    EXPECT_EQ(waiting[1].message, "second");
    EXPECT_EQ(waiting[2].message, "logged during the flush");
    EXPECT_TRUE(rows().empty());
}

TEST_F(ProjectEventLogTest, EventAfterCommitNeverFailsTheCaller)
{
    std::filesystem::remove(project.vexo_root() / "logs.db");
    // With the database file gone, the same event makes write throw, while write_after_commit
    // keeps the error from its caller.
    EXPECT_THROW(events.write(project, "INFO", "Scanner", "Incremental scan completed"), db::SqliteError);
    EXPECT_NO_THROW(events.write_after_commit(project, "INFO", "Scanner", "Incremental scan completed"));
}

} // namespace
} // namespace tsvo
