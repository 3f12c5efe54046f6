/*
 * Renames single files in a scratch project, then reads the file tree and the project's databases
 * to see what was left behind. The fixture writes two clips and scans them, so every test starts
 * with indexed assets and a recorded scan. The scanner and RenameService share one history and one
 * event log. The serial that rename returns leads to its operation, its staging folder and its
 * checkpoint.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {
namespace {

using tsvo::testing::write_file;

class SingleRenameTest : public tsvo::testing::ProjectFixture {
protected:
    // The member initializers below have already run when this body starts, so scanner can be used
    // here. Without the scan the files would have no rows in assets for the tests to look up.
    SingleRenameTest()
    {
        write_file(dir / "DAY1/A001.MOV", "clip");
        write_file(dir / "DAY1/B002.mov", "other");
        scanner.scan(project);
    }

    // Gives the first column of the first row as text, so counts are compared with strings such as
    // "0", and (none) stands for an empty result.
    std::string text(std::string_view database, const std::string& sql)
    {
        return connect().connect(project, database, [&](db::Connection& c) {
            const auto row = c.query_one(sql);
            return row ? (*row)[0].as_string() : std::string("(none)");
        });
    }

    // Members are built in declaration order: events and serials must stay above history, and
    // history above scanner and rename, because the initializers pass the earlier pointers on.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    ScannerService scanner{connect(), history, events, std::make_shared<IntelligenceService>(connect(), events)};
    RenameService rename{connect(), history, serials, events};
};

TEST_F(SingleRenameTest, RenamesVerifiedAndRecordsEverything)
{
    const std::string id = text("asset.db", "SELECT id FROM assets WHERE relative_path = 'DAY1/A001.MOV'");
    // The blanks around the name are trimmed, so the file becomes A001C003.mov.
    const QString serial = rename.rename(project, dir / "DAY1/A001.MOV", "  A001C003.mov ");

    EXPECT_FALSE(std::filesystem::exists(dir / "DAY1/A001.MOV"));
    EXPECT_EQ(sha256_file(dir / "DAY1/A001C003.mov"), "67905ad3cc2dd52b1f5f6a6d2814de0396618b29b4238b9af5207aeb69936e6d");
    // The staging folder is named after the serial and must be gone once the rename has finished.
    EXPECT_FALSE(std::filesystem::exists(project.vexo_root() / "rename-staging" / serial.toStdString()));

    // The asset keeps its id, so whatever refers to it by id still finds it under the new path.
    EXPECT_EQ(text("asset.db", "SELECT id || ' ' || name || ' ' || extension || ' ' || content_sha256 FROM assets "
                               "WHERE relative_path = 'DAY1/A001C003.mov'"),
              id + " A001C003.mov .mov 67905ad3cc2dd52b1f5f6a6d2814de0396618b29b4238b9af5207aeb69936e6d");
    EXPECT_EQ(text("asset.db", "SELECT count(*) FROM assets WHERE relative_path = 'DAY1/A001.MOV'"), "0");

    const auto operation = history->find_operation(project, serial);
    ASSERT_TRUE(operation.has_value());
    EXPECT_EQ(operation->kind, "rename");
    EXPECT_EQ(operation->status, "completed");
    EXPECT_TRUE(operation->reversible);
    EXPECT_EQ(operation->summary, "Renamed A001.MOV to A001C003.mov");
    const auto items = history->operation_items(project, serial);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].source, "DAY1/A001.MOV");
    EXPECT_EQ(items[0].target, "DAY1/A001C003.mov");
    EXPECT_EQ(items[0].size, 4);

    EXPECT_EQ(text("recovery.db", "SELECT label FROM checkpoints"), "Time Machine checkpoint " + serial.toStdString());
    const auto manifest = nlohmann::json::parse(text("recovery.db", "SELECT manifest_json FROM checkpoints"));
    // The manifest says rename_batch although the operation's kind is rename, so the two values
    // cannot be matched against each other.
    EXPECT_EQ(manifest["type"], "rename_batch");
    EXPECT_EQ(manifest["source"], "DAY1/A001.MOV");
    EXPECT_EQ(manifest["items"][0]["target"], "DAY1/A001C003.mov");
    EXPECT_EQ(text("logs.db", "SELECT message FROM events ORDER BY id DESC LIMIT 1"), "Asset renamed and verified");
}

// An operation that was begun and not finished stays running, as after a killed process. The next
// rename settles both, with a message that depends on the kind: the batch reports its files
// returned, the scan only that it was interrupted.
TEST_F(SingleRenameTest, RunsLeftRunningByAKilledProcessAreClosedFirst)
{
    const QString killed_batch = history->begin(project, "rename_batch", "Prepare Rename Vexo batch");
    const QString killed_scan = history->begin(project, "scan", "Scan");
    rename.rename(project, dir / "DAY1/B002.mov", "B002_graded.mov");
    EXPECT_EQ(history->find_operation(project, killed_batch)->status, "failed");
    EXPECT_EQ(history->find_operation(project, killed_batch)->error_message,
              "The operation was interrupted; its files were returned to their previous names.");
    EXPECT_EQ(history->find_operation(project, killed_scan)->status, "failed");
    EXPECT_EQ(history->find_operation(project, killed_scan)->error_message, "Interrupted before it finished.");
}

// A refusal must come before an operation is begun, so the count of operations may not change.
// Names are compared after trimming, which makes " A001.MOV " identical. The link is refused
// although it points to a regular file, so the type check has to look at the link itself.
TEST_F(SingleRenameTest, RefusalsRecordNothing)
{
    ::symlink((dir / "DAY1/A001.MOV").c_str(), (dir / "DAY1/link.mov").c_str());
    // This file lies beside the project folder, not in it, so it is removed by hand at the end.
    // Building its name from the temporary folder's name keeps it apart from other runs.
    write_file(dir.path().parent_path() / (dir.path().filename().string() + "-out.mov"), "x");
    struct Case {
        std::filesystem::path source;
        QString name;
        std::string message;
    };
    const Case cases[] = {
        {dir / "DAY1/A001.MOV", "A001.MOV", "The new name is identical to the current name."},
        {dir / "DAY1/A001.MOV", " A001.MOV ", "The new name is identical to the current name."},
        {dir / "DAY1/A001.MOV", "B002.mov", "The destination name is already in use."},
        {dir / "DAY1/A001.MOV", "a/b.mov", "The name contains unsupported path characters."},
        {dir / "DAY1/A001.MOV", "CON.mov", "This name is reserved by Windows."},
        {dir / "DAY1/A001.MOV", " ", "Enter a valid file name."},
        {dir / "DAY1/link.mov", "new.mov", "Only regular project files can be renamed safely."},
        {dir / "DAY1", "DAY2", "Only regular project files can be renamed safely."},
        {dir / "DAY1/gone.mov", "new.mov", "Asset is missing: gone.mov"},
        {dir / ".tsvo/project.db", "x.db", "The project Vexo folder cannot be modified."},
        {dir.path().parent_path() / (dir.path().filename().string() + "-out.mov"), "x.mov",
         "The selected item is outside this project."},
    };
    // Counted rather than taken as zero, because the constructor's scan is an operation too.
    const std::string operations = text("history.db", "SELECT count(*) FROM operations");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.string() + " -> " + c.name.toStdString());
        try {
            rename.rename(project, c.source, c.name);
            ADD_FAILURE() << "renamed";
        } catch (const FileVexoError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(text("history.db", "SELECT count(*) FROM operations"), operations);
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/A001.MOV"));
    std::filesystem::remove(dir.path().parent_path() / (dir.path().filename().string() + "-out.mov"));
}

// Triggers make SQLite refuse one chosen statement, which brings on a failure in the middle of a
// rename. First the asset row cannot move, then the history cannot be marked completed. Both times
// the file and its row must end up where they started.
TEST_F(SingleRenameTest, ALateFailureReturnsTheFileAndItsRowAndFailsTheOperation)
{
    // RAISE(ABORT) fails the statement with this text, and the same text is expected in the
    // operation's error_message.
    connect().connect(project, "asset.db", [](db::Connection& c) {
        c.execute_script("CREATE TRIGGER no_moves BEFORE UPDATE OF relative_path ON assets "
                         "BEGIN SELECT RAISE(ABORT, 'the index refused the move'); END;");
    });
    EXPECT_THROW(rename.rename(project, dir / "DAY1/A001.MOV", "A001C003.mov"), std::exception);
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/A001.MOV"));
    EXPECT_FALSE(std::filesystem::exists(dir / "DAY1/A001C003.mov"));
    EXPECT_EQ(text("asset.db", "SELECT count(*) FROM assets WHERE relative_path = 'DAY1/A001.MOV'"), "1");
    // The coalesce is needed because || with NULL gives NULL. There is no ORDER BY, so this has to
    // run while only one rename is recorded.
    EXPECT_EQ(text("history.db", "SELECT status || ': ' || coalesce(error_message, '') FROM operations WHERE kind = 'rename'"),
              "failed: the index refused the move");
    EXPECT_EQ(text("recovery.db", "SELECT count(*) FROM checkpoints"), "0");

    // The history refuses to complete it: files and rows go back too.
    connect().connect(project, "asset.db", [](db::Connection& c) { c.execute_script("DROP TRIGGER no_moves;"); });
    // The WHEN clause lets other statuses through, so the operation can still be marked failed
    // after its completion was refused.
    connect().connect(project, "history.db", [](db::Connection& c) {
        c.execute_script("CREATE TRIGGER no_completion BEFORE UPDATE OF status ON operations "
                         "WHEN new.status = 'completed' BEGIN SELECT RAISE(ABORT, 'history is read-only'); END;");
    });
    EXPECT_THROW(rename.rename(project, dir / "DAY1/A001.MOV", "A001C003.mov"), std::exception);
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/A001.MOV"));
    EXPECT_FALSE(std::filesystem::exists(dir / "DAY1/A001C003.mov"));
    EXPECT_EQ(text("asset.db", "SELECT name FROM assets WHERE relative_path = 'DAY1/A001.MOV'"), "A001.MOV");
    EXPECT_EQ(text("asset.db", "SELECT count(*) FROM assets WHERE relative_path = 'DAY1/A001C003.mov'"), "0");
    // One failed rename comes from each half of the test.
    EXPECT_EQ(text("history.db", "SELECT count(*) FROM operations WHERE kind = 'rename' AND status = 'failed'"), "2");
}

} // namespace
} // namespace tsvo
