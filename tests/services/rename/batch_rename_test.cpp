/*
 * Runs whole batch renames on a real project folder and then compares the disk, the asset rows,
 * the history and the event log with what each conflict policy promises. The fixture writes and
 * scans files, runs the batch with its refusal turned into text, and takes a snapshot of names and
 * contents. Files hold their own original name, so a snapshot shows which file went where. The
 * snapshot also walks the overwrite backups and throws when that folder is absent, so the tests
 * create it beforehand.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo {
namespace {

using tsvo::testing::write_file;

class BatchRenameTest : public tsvo::testing::ProjectFixture {
protected:
    BatchRenameTest()
    {
        // The first serial gives P_01, and the extension comes out in lower case: A001.MOV becomes
        // P_01.mov.
        pattern.name_template = "{project}_{serial}";
        pattern.project_prefix = "P";
        pattern.padding = 2;
    }

    void files(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            write_file(dir / name, name);
        }
        // The scan must follow the writes, because a batch without named sources works on the
        // indexed assets.
        scanner.scan(project);
    }

    // Every file outside .tsvo, and the backups, with their content.
    std::set<std::string> listing()
    {
        std::set<std::string> result;
        // A default-constructed iterator of the same type is the end marker.
        for (auto it = std::filesystem::recursive_directory_iterator(dir.path()); it != decltype(it)(); ++it) {
            const std::string relative = std::filesystem::relative(it->path(), dir.path()).string();
            if (relative == ".tsvo") {
                // The walk still visits the .tsvo folder itself but does not descend, which keeps
                // databases and backups out of this part.
                it.disable_recursion_pending();
            }
            if (it->is_regular_file()) {
                std::ifstream in(it->path());
                std::string content;
                std::getline(in, content);
                result.insert(relative + "=" + content);
            }
        }
        // Backups are listed by file name alone, without folder or content.
        for (const auto& backup : std::filesystem::recursive_directory_iterator(project.vexo_root() / "overwrite-recovery",
                                                                                 std::filesystem::directory_options::none)) {
            if (backup.is_regular_file()) {
                result.insert("backup:" + backup.path().filename().string());
            }
        }
        return result;
    }

    // Gives the first column of the first row as text, so counts are compared as "1" or "2". A
    // query without rows gives "(none)", which differs from an empty value.
    std::string text(std::string_view database, const std::string& sql)
    {
        return connect().connect(project, database, [&](db::Connection& c) {
            const auto row = c.query_one(sql);
            return row ? (*row)[0].as_string() : std::string("(none)");
        });
    }

    // Only the program's own errors become text. Any other exception escapes and fails the test.
    std::string run(const std::vector<std::filesystem::path>& sources, const char* policy)
    {
        try {
            rename.execute_batch(project, sources, pattern, policy);
        } catch (const FileVexoError& error) {
            return error.what();
        }
        return "ok";
    }

    RenamePattern pattern;
    // Members are built in the order they are declared, and each service takes the earlier ones:
    // history needs serials, the scanner needs history and events. Keep that order when adding
    // one.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    ScannerService scanner{connect(), history, events, std::make_shared<IntelligenceService>(connect(), events)};
    RenameService rename{connect(), history, serials, events};
};

TEST_F(BatchRenameTest, ACleanBatchIsRenamedAndRecorded)
{
    files({"d/A001.MOV", "d/A001.wav"});
    std::filesystem::create_directories(project.vexo_root() / "overwrite-recovery");
    // No sources are named, so the batch takes in the whole project. The policy is written with a
    // capital here and logged in lower case below.
    const QString serial = rename.execute_batch(project, {}, pattern, "Cancel", "Dailies");
    EXPECT_EQ(listing(), (std::set<std::string>{"d/P_01.mov=d/A001.MOV", "d/P_01.wav=d/A001.wav"}));
    const auto operation = history->find_operation(project, serial);
    ASSERT_TRUE(operation.has_value());
    EXPECT_EQ(operation->kind, "rename_batch");
    EXPECT_EQ(operation->status, "completed");
    EXPECT_TRUE(operation->reversible);
    // The two files share folder and stem, so they form one group, counted as one asset and given
    // one serial.
    EXPECT_EQ(operation->summary, "Renamed 2 files across 1 assets");
    EXPECT_EQ(operation->reason, "Dailies");
    const auto items = history->operation_items(project, serial);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].metadata.value()["identity_serial"], 1);
    // The backup entry is present but empty when no file was displaced.
    EXPECT_EQ(items[0].metadata.value()["overwrite_backup"], "");
    // The inner query sorts first, since group_concat alone promises no order.
    EXPECT_EQ(text("asset.db", "SELECT group_concat(relative_path, ' ') FROM (SELECT relative_path FROM assets "
                               "ORDER BY relative_path)"),
              "d/P_01.mov d/P_01.wav");
    // Both new names must appear among the relationships too, or these would still point at paths
    // that are gone.
    EXPECT_EQ(text("asset.db", "SELECT count(DISTINCT relative_path) FROM asset_relationships "
                               "WHERE relative_path LIKE 'd/P_01.%'"),
              "2");
    EXPECT_EQ(text("recovery.db", "SELECT count(*) FROM checkpoints"), "1");
    EXPECT_EQ(nlohmann::json::parse(text("logs.db", "SELECT context_json FROM events WHERE message = "
                                                    "'Relationship-aware batch rename committed'"))["policy"],
              "cancel");
}

TEST_F(BatchRenameTest, EachPolicyMeetsAnOccupiedTargetItsOwnWay)
{
    struct Case {
        const char* policy;
        std::string outcome;
        std::set<std::string> files;
        // Null skips the history check, as for the policy text that is refused.
        const char* status;
    };
    // Only P_01.wav is occupied, yet skip leaves nothing, because the .mov and .wav form one group
    // and are dropped together. Automatic renaming is narrower: the .wav becomes P_01_01.wav while
    // the .mov keeps P_01.mov. Overwrite moves the occupant to a backup.
    const Case cases[] = {
        {"cancel", "Rename cancelled: 1 conflict(s) require a decision.",
         {"d/A001.MOV=d/A001.MOV", "d/A001.wav=d/A001.wav", "d/P_01.wav=taken"}, "cancelled"},
        {"skip", "No assets remain after applying the conflict policy.",
         {"d/A001.MOV=d/A001.MOV", "d/A001.wav=d/A001.wav", "d/P_01.wav=taken"}, "cancelled"},
        {"overwrite", "ok", {"d/P_01.mov=d/A001.MOV", "d/P_01.wav=d/A001.wav", "backup:P_01.wav"}, "completed"},
        {"Rename Automatically", "ok", {"d/P_01.mov=d/A001.MOV", "d/P_01_01.wav=d/A001.wav", "d/P_01.wav=taken"},
         "completed"},
        {"replace", "Choose Skip, Overwrite, Rename Automatically, or Cancel.",
         {"d/A001.MOV=d/A001.MOV", "d/A001.wav=d/A001.wav", "d/P_01.wav=taken"}, nullptr},
    };
    files({"d/A001.MOV", "d/A001.wav"});
    // Written after the scan, so in the first case the occupant is on disk but not in the index.
    write_file(dir / "d/P_01.wav", "taken");
    const std::string pristine_rows = text("asset.db", "SELECT group_concat(relative_path) FROM assets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Every case starts from the same files, with the scope reset.
        connect().connect(project, "serial.db", [](db::Connection& db) { db.execute("DELETE FROM serial_profiles");
            // With profiles and allocations gone the numbering starts at 1 again. Otherwise a
            // later case could get P_02 and never meet the occupied name.
            db.execute("DELETE FROM serial_allocations");
        });
        std::filesystem::create_directories(project.vexo_root() / "overwrite-recovery");
        // The sources are named because from the second case on the scan has indexed P_01.wav as
        // well, and a batch over the whole project would rename it too.
        EXPECT_EQ(run({dir / "d/A001.MOV", dir / "d/A001.wav"}, c.policy), c.outcome);
        EXPECT_EQ(listing(), c.files);
        if (c.status != nullptr) {
            EXPECT_EQ(text("history.db", "SELECT status FROM operations WHERE kind = 'rename_batch' "
                                         "ORDER BY id DESC LIMIT 1"),
                      c.status);
        }
        // Back to the start for the next case.
        std::filesystem::remove_all(dir / "d");
        // Backups left by the overwrite case would otherwise show up in the next snapshot.
        std::filesystem::remove_all(project.vexo_root() / "overwrite-recovery");
        write_file(dir / "d/A001.MOV", "d/A001.MOV");
        write_file(dir / "d/A001.wav", "d/A001.wav");
        write_file(dir / "d/P_01.wav", "taken");
        // Clears rows for the names the last case produced before the restored files are indexed.
        connect().connect(project, "asset.db", [](db::Connection& db) { db.execute("DELETE FROM assets"); });
        scanner.scan(project);
    }
}

// An empty project ends with the same message as a skip that drops every group. The attempt is
// still recorded as cancelled, but no serial profile is created, so the numbering is untouched.
TEST_F(BatchRenameTest, AProjectWithoutAssetsReservesNothing)
{
    EXPECT_EQ(run({}, "cancel"), "No assets remain after applying the conflict policy.");
    EXPECT_EQ(text("history.db", "SELECT status || ' ' || error_message FROM operations WHERE kind = 'rename_batch'"),
              "cancelled Every conflicted asset was skipped");
    EXPECT_TRUE(serials->profiles(project).empty());
}

} // namespace
} // namespace tsvo
