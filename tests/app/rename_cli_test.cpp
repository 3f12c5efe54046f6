/*
 * Exercises the rename commands, the history behind them and recovery on open, mostly through the
 * command line as a user would run them. The fixture makes a project with one linked pair and one
 * lone clip and scans it, since the commands work from the index. Each test then runs commands in
 * sequence, and later steps rely on the names and operation serials left by earlier ones. Results
 * are read from three places: the exit status, the printed text or JSON, and the files on disk.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "utilities/verified_files.hpp"
#include "cli_runner.hpp"

namespace tsvo::cli {
namespace {

using tsvo::testing::write_file;

// Holds a fresh project for each test. The foundation object is kept so that a test can also reach
// the project's databases directly, past the command line.
class RenameCliTest : public ::testing::Test {
protected:
    // The order matters: the project must exist before it is scanned, and the files must be there
    // before the scan so that it indexes them.
    void SetUp() override
    {
        foundation.create(dir.path(), "Night Shoot");
        // A001.MOV and A001.wav share a stem and form one linked asset; B002.mov has no companion.
        // Each file holds its own path as content, so B002.mov is 13 bytes long.
        for (const char* name : {"DAY1/A001.MOV", "DAY1/A001.wav", "DAY1/B002.mov"}) {
            write_file(dir / name, name);
        }
        ASSERT_EQ(run_cli({"scan", folder()}).status, 0);
    }
    QString folder() const { return text(dir.path()); }

    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
};

TEST_F(RenameCliTest, GroupsAndPreviewOfEveryIndexedAssetOrOfSources)
{
    const auto groups = nlohmann::json::parse(run_cli({"rename", "groups", folder(), "--json"}).out);
    ASSERT_EQ(groups.size(), 2u);
    // The group ids are not known in advance, so the groups are compared by their members alone,
    // in a set that ignores their order.
    std::set<nlohmann::json> members;
    std::vector<std::string> ids;
    for (const auto& [id, paths] : groups.items()) {
        members.insert(paths);
        ids.push_back(id);
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(members, (std::set<nlohmann::json>{nlohmann::json::array({"DAY1/A001.MOV", "DAY1/A001.wav"}),
                                                 nlohmann::json::array({"DAY1/B002.mov"})}));

    // The sources are named with the .wav first, yet the expected rows have the .MOV first: the
    // output does not follow the order of the arguments.
    const Result preview = run_cli({"rename", "preview", folder(), "--source", text(dir / "DAY1/A001.wav"), "--source",
                                    text(dir / "DAY1/A001.MOV"), "--camera-prefix", "A", "--padding", "3"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    // Both files of the pair take the same serial, 001 at padding 3, and the extension .MOV is
    // written in lower case in the new name.
    EXPECT_EQ(preview.out,
              "READY\tDAY1/A001.MOV\tPROJECT_A_001.mov\t\u2014\t\u2014\n"
              "READY\tDAY1/A001.wav\tPROJECT_A_001.wav\t\u2014\t\u2014\n"
              "2 files  \u2022  1 linked assets  \u2022  0 conflicts  \u2022  0 warnings  \u2022  ~0.01s\n");
    const auto everything = nlohmann::json::parse(run_cli({"rename", "preview", folder(), "--json"}).out);
    EXPECT_EQ(everything["total_files"], 3);
    // Without sources all three files are previewed. The one warning is for B002.mov, which has no
    // linked file.
    EXPECT_EQ(everything["warning_count"], 1);

    // A preview with conflicts succeeded; empty values are empty fields.
    const Result conflicts = run_cli({"rename", "preview", folder(), "--source", text(dir / "DAY1/B002.mov"),
                                      "--template", "{project}{serial}", "--project-prefix", "COM", "--padding",
                                      "0", "--camera-prefix", "", "--json"});
    // Conflicts are part of a preview's answer and do not make the command fail, so the status is
    // 0 even though the plan could not be applied as it stands.
    ASSERT_EQ(conflicts.status, 0) << conflicts.err;
    const auto json = nlohmann::json::parse(conflicts.out);
    // Prefix COM, no separator in the template and padding 0 give COM followed by serial 1. COM1
    // is a device name on Windows, reserved with an extension too, which is what makes the
    // conflict.
    EXPECT_EQ(json["items"][0]["new_name"], "COM1.mov");
    EXPECT_EQ(json["items"][0]["conflicts"], nlohmann::json::array({"This name is reserved by Windows."}));
    EXPECT_EQ(json["conflict_count"], 1);
    EXPECT_EQ(json["estimated_seconds"], 0.01);
}

TEST_F(RenameCliTest, SavedPatternsAndRefusals)
{
    // Saves a pattern with several fields set, then one with none, so that both stored values and
    // defaults can be read back.
    ASSERT_EQ(run_cli({"rename", "save-pattern", folder(), "Daily", "--template", "{project}-{take}-{serial}",
                       "--separator", "-", "--take", "7"})
                  .status,
              0);
    ASSERT_EQ(run_cli({"rename", "save-pattern", folder(), "archive"}).status, 0);
    // Ordered JSON keeps the keys as they were printed; the plain type would sort them itself and
    // hide the command's own order.
    const auto patterns = nlohmann::ordered_json::parse(run_cli({"rename", "patterns", folder(), "--json"}).out);
    std::vector<std::string> names;
    for (const auto& [name, pattern] : patterns.items()) {
        names.push_back(name);
    }
    // The order ignores case. Sorted by bytes, Daily would come first, since capitals precede
    // small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"archive", "Daily"}));
    EXPECT_EQ(patterns["Daily"]["template"], "{project}-{take}-{serial}");
    // No camera prefix was given on saving, so the stored pattern carries the default.
    EXPECT_EQ(patterns["Daily"]["camera_prefix"], "CAM");

    // A saved pattern is the start; options given change its fields.
    const Result preview = run_cli({"rename", "preview", folder(), "--pattern", "Daily", "--take", "8", "--source",
                                    text(dir / "DAY1/B002.mov")});
    ASSERT_EQ(preview.status, 0) << preview.err;
    // Only the first row is compared, up to its newline. Take 8 replaces the saved 7, while the
    // dashes come from the saved template and 000001 shows the default padding of six digits.
    EXPECT_EQ(preview.out.substr(0, preview.out.find('\n')),
              "WARNING\tDAY1/B002.mov\tPROJECT-8-000001.mov\tMissing relationship metadata\t\u2014");

    // An empty err means that only the status is checked, as for usage errors, whose wording is
    // left open.
    struct Case {
        QStringList arguments;
        int status;
        std::string err;
    };
    // Status 1 is a well-formed request that was refused; status 2 is a command line that could
    // not be understood, such as a padding of "six" or a missing name.
    const Case cases[] = {
        {{"rename", "preview", folder(), "--pattern", "weekly"}, 1, "No saved rename pattern is named weekly.\n"},
        {{"rename", "preview", folder(), "--template", "{reel}"}, 1, "Unsupported rename field(s): reel\n"},
        {{"rename", "preview", folder(), "--source", text(dir / "DAY1/gone.mov")}, 1, "Asset is missing: gone.mov\n"},
        {{"rename", "preview", folder(), "--source", text(dir / ".tsvo")}, 1,
         "The project Vexo folder cannot be modified.\n"},
        {{"rename", "save-pattern", folder(), " "}, 1, "Enter a name for the rename pattern.\n"},
        {{"rename", "preview", folder(), "--padding", "six"}, 2, ""},
        {{"rename", "save-pattern", folder()}, 2, ""},
    };
    for (const Case& c : cases) {
        // Names the failing case by its arguments, since every case reports from the same lines.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = run_cli(c.arguments);
        EXPECT_EQ(result.status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
    }
}

TEST_F(RenameCliTest, RenameFileRecordsAReversibleOperation)
{
    const Result renamed = run_cli({"rename", "file", folder(), text(dir / "DAY1/B002.mov"), "B002_graded.mov"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/B002_graded.mov"));
    // The plain output is the operation's serial and a newline; the last character is cut so the
    // serial can be passed on to history.
    const QString serial = QString::fromStdString(renamed.out.substr(0, renamed.out.size() - 1));
    const auto history = nlohmann::json::parse(run_cli({"history", folder(), "--serial", serial, "--json"}).out);
    EXPECT_NE(history.dump().find("Renamed B002.mov to B002_graded.mov"), std::string::npos);

    // The target is the other half of the same linked pair, which is still on disk, so the rename
    // is refused.
    const Result in_use = run_cli({"rename", "file", folder(), text(dir / "DAY1/A001.wav"), "A001.MOV", "--json"});
    EXPECT_EQ(in_use.status, 1);
    EXPECT_EQ(in_use.err, "The destination name is already in use.\n");
    EXPECT_EQ(run_cli({"rename", "file", folder(), text(dir / "DAY1/A001.wav")}).status, 2);
}

TEST_F(RenameCliTest, ApplyRenamesTheBatchUnderItsPolicy)
{
    // This file is written after the scan, so it is on disk but not in the index. It occupies the
    // name that the .wav would get with serial 1.
    write_file(dir / "DAY1/P_1.wav", "taken");
    const QStringList clip = {"--source", text(dir / "DAY1/A001.MOV"), "--source", text(dir / "DAY1/A001.wav"),
                              "--template", "{project}_{serial}", "--project-prefix", "P", "--padding", "1"};
    // With no policy given, a single conflict cancels the whole batch: P_1.mov is free, but
    // P_1.wav is not.
    const Result cancelled = run_cli(QStringList{"rename", "apply", folder()} + clip);
    EXPECT_EQ(cancelled.status, 1);
    EXPECT_EQ(cancelled.err, "Rename cancelled: 1 conflict(s) require a decision.\n");
    EXPECT_EQ(run_cli(QStringList{"rename", "apply", folder(), "--policy", "replace"} + clip).status, 1);

    // The policy moves the pair on together. Serial 1 is blocked for the .wav, so both files take
    // serial 2 and keep a common stem, although P_1.mov was free.
    const Result applied =
        run_cli(QStringList{"rename", "apply", folder(), "--policy", "Rename Automatically", "--json"} + clip);
    ASSERT_EQ(applied.status, 0) << applied.err;
    const auto operation = nlohmann::json::parse(applied.out);
    EXPECT_EQ(operation["status"], "completed");
    EXPECT_EQ(operation["summary"], "Renamed 2 files across 1 assets");
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/P_2.mov"));
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/P_2.wav"));
}

TEST_F(RenameCliTest, UndoRedoAndTheTimeMachine)
{
    // Read before the batch is applied, while the newest work in the project is the fixture's
    // scan. The serial serves below as the point to restore to.
    const std::string scan = nlohmann::json::parse(run_cli({"checkpoints", folder(), "--json"}).out)[0]["operation_serial"];
    const Result applied = run_cli({"rename", "apply", folder(), "--template", "{project}_{serial}"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    const std::string batch = applied.out.substr(0, applied.out.size() - 1);

    // Without a serial, undo takes the batch just applied, and its summary names that batch and
    // all three files.
    const Result undo = run_cli({"undo", folder(), "--json"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(nlohmann::json::parse(undo.out)["summary"], "Restored 3 file(s) from " + batch);
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/B002.mov"));
    // The batch is already undone and the scan moved no files, so nothing is left to undo.
    const Result nothing = run_cli({"undo", folder()});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "There is no reversible operation to undo.\n");
    // Redo applies the batch again, so the old name disappears once more; a second redo then has
    // nothing to work on.
    ASSERT_EQ(run_cli({"redo", folder()}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "DAY1/B002.mov"));
    EXPECT_EQ(run_cli({"redo", folder()}).err, "There is no undone operation to redo.\n");

    // Only the file named comes back; then the whole project.
    const Result one = run_cli({"undo", folder(), "--serial", QString::fromStdString(batch), "--scope", "file",
                                "--selector", "DAY1/B002.mov"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/B002.mov"));
    // A001.MOV still has its batch name, which shows that the file scope held the undo to
    // B002.mov.
    EXPECT_FALSE(std::filesystem::exists(dir / "DAY1/A001.MOV"));
    // Restoring DAY1 to the scan means taking back the batch, but B002 has already left its batch
    // name. The file expected there is missing and the restore is refused. The scope is written
    // "Folder" here and "file" above; both spellings are accepted.
    const Result restored = run_cli({"time-machine", folder(), "--restore", QString::fromStdString(scan), "--scope",
                                     "Folder", "--selector", "DAY1", "--json"});
    EXPECT_EQ(restored.status, 1) << "the batch's B002 change is already returned";
    // The match stops before the last digit of the six-digit serial, so the test does not fix
    // which number B002 was given.
    EXPECT_TRUE(restored.err.starts_with("Source asset is missing: PROJECT_00000")) << restored.err;

    const Result unavailable = run_cli({"time-machine", folder(), "--restore", "TSVO-OP-99999999"});
    EXPECT_EQ(unavailable.status, 1);
    EXPECT_EQ(unavailable.err, "The selected Time Machine checkpoint is unavailable.\n");
    // A selector without a scope, and a scope without a restore, are incomplete requests and count
    // as usage errors.
    EXPECT_EQ(run_cli({"undo", folder(), "--selector", "DAY1"}).status, 2);
    EXPECT_EQ(run_cli({"time-machine", folder(), "--scope", "file"}).status, 2);
    // A scan is a checkpoint too, but it changed no files, so naming it for undo gets its own
    // message.
    EXPECT_EQ(run_cli({"undo", folder(), "--serial", QString::fromStdString(scan)}).err,
              "This checkpoint has no reversible file changes.\n");
    const auto checkpoints = nlohmann::json::parse(run_cli({"time-machine", folder(), "--limit", "2", "--json"}).out);
    EXPECT_EQ(checkpoints.size(), 2u);
}

TEST_F(RenameCliTest, OpenSaysWhatItPutRight)
{
    // A batch killed after staging one file: its operation still runs.
    const Project project = foundation.open(dir.path());
    // The project is opened before the interrupted state is planted, so that the open command
    // below is the first to meet it.
    const auto staging = project.vexo_root() / "rename-staging/TSVO-OP-00000009";
    std::filesystem::create_directories(staging);
    std::filesystem::rename(dir / "DAY1/B002.mov", staging / "000000000.mov");
    // Writes the rows such a batch would leave behind: an operation still marked running and one
    // planned item, with the file's true size of 13 bytes but a digest that does not match.
    foundation.connect(project, "history.db", [](db::Connection& c) {
        c.execute("INSERT INTO operations(serial, kind, status, started_at, summary, user_name, machine_name, reason) "
                  "VALUES ('TSVO-OP-00000009', 'rename_batch', 'running', '2026-01-01T00:00:00.000Z', 'Prepare', "
                  "'u', 'm', 'r')");
        c.execute("INSERT INTO operation_items(operation_serial, ordinal, source_rel, target_rel, size, checksum, "
                  "status, metadata_json) VALUES ('TSVO-OP-00000009', 1, 'DAY1/B002.mov', 'DAY1/P_1.mov', 13, "
                  "'45bc8d1ba47ef8bb8b46e1aa81bd2d2c8e3aa19a3a1e4ae4e9b8a6f9f3d1c7e5', 'planned', '{}')");
    });
    // The digest above is not the file's: the file stays where it is.
    Result opened = run_cli({"open", folder()});
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "Recovered rename_batch TSVO-OP-00000009: 0 file(s) returned to their previous places\n");

    // The file is hashed where it lies in staging, which also shows that the first open left it
    // there.
    const std::string digest = sha256_file(staging / "000000000.mov");
    foundation.connect(project, "history.db", [&](db::Connection& c) {
        // The operation is set back to running so that the next open takes it up again; the
        // matching digest is the only other difference from the first attempt.
        c.execute("UPDATE operations SET status = 'running' WHERE serial = 'TSVO-OP-00000009'");
        c.execute("UPDATE operation_items SET checksum = ? WHERE operation_serial = 'TSVO-OP-00000009'", {digest});
    });
    opened = run_cli({"open", folder()});
    EXPECT_EQ(opened.err, "Recovered rename_batch TSVO-OP-00000009: 1 file(s) returned to their previous places\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/B002.mov"));
    // Once its only file has gone home, the operation's staging folder is removed, and a further
    // open finds nothing to recover and prints nothing.
    EXPECT_FALSE(std::filesystem::exists(staging));
    EXPECT_EQ(run_cli({"open", folder()}).err, "");
}

} // namespace
} // namespace tsvo::cli
