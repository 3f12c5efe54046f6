/*
 * Starts real tsvo processes and checks what they leave behind, chiefly for scans that run
 * together or are killed with SIGKILL. The scan tests build a tree of small files, run scans on it
 * and read the project's databases from this process, in one case while a scan is still running.
 * Runs, operations and events are recorded in separate databases, so closing an interrupted scan
 * is checked in each of them. The last two tests cover what needs a real command line: argument
 * bytes that are not UTF-8, and the --data-root option.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "support/tsvo_process.hpp"

namespace tsvo::cli {
namespace {

using namespace std::chrono_literals;
using tsvo::testing::start_process;
using tsvo::testing::write_file;

// A project of `folders` x `files` small files, scanned by real tsvo processes.
class ScanProcessTest : public ::testing::Test {
protected:
    void SetUp() override { project = foundation.create(dir.path(), "Night Shoot"); }

    // Names run from Reel0/clip0.mov upwards, one byte each, so the tree holds folders * files
    // files. The tests rely on these names to remove and rewrite single clips later.
    void make_tree(int folders, int files)
    {
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < files; ++i) {
                write_file(dir / ("Reel" + std::to_string(f)) / ("clip" + std::to_string(i) + ".mov"), "x");
            }
        }
    }

    QString folder() const { return QString::fromStdString(dir.path().string()); }

    // Reads the first column of the first row as an integer. The result is dereferenced unchecked,
    // so the query must return a row; COUNT(*) does so even on an empty table.
    std::int64_t scalar(std::string_view database, const std::string& sql) const
    {
        return foundation.connect(project, database, [&](db::Connection& c) { return (*c.query_one(sql))[0].as_int(); });
    }

    // Waits for the process to end, as its exit code and full output are known only then. The
    // process must have been started with --json: parse throws on other text, which fails the
    // test.
    static nlohmann::json finish(QProcess& process)
    {
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return nlohmann::json::parse(process.readAllStandardOutput().toStdString());
    }

    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
};

TEST_F(ScanProcessTest, TwoScansAtOnceTakeTurnsAndLeaveEveryFilePresent)
{
    make_tree(20, 500);
    auto first = start_process({"scan", folder(), "--json"});
    // Both scans are started before either is waited for; waiting in between would run them one
    // after the other.
    auto second = start_process({"scan", folder(), "--json"});
    for (QProcess* process : {first.get(), second.get()}) {
        const auto summary = finish(*process);
        // 20 folders of 500 files make 10000. Each scan must count them all, and neither may take
        // the other's work for missing files.
        EXPECT_EQ(summary["files"], 10000);
        EXPECT_EQ(summary["missing"], 0);
    }
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM assets WHERE is_present = 1"), 10000);
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM assets WHERE is_present = 0"), 0);
    // Two completed runs show that the second scan waited and then did its own work instead of
    // being refused.
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM scan_runs WHERE status = 'completed'"), 2);
}

TEST_F(ScanProcessTest, AKilledScanIsClosedAsInterruptedByTheNextOne)
{
    make_tree(20, 500);
    auto killed = start_process({"scan", folder()});
    // Kill it once its run is recorded, while it walks.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The deadline keeps the loop from hanging if no run is ever recorded.
    while (scalar("asset.db", "SELECT COUNT(*) FROM scan_runs") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
    // After this wait the process is gone, so the rows read below can no longer change under the
    // test.
    killed->waitForFinished();
    // SIGKILL cannot be caught, so the dead scan could not close its own operation. A scan that
    // had finished before the kill would give 0 here and stop the test, since there would be
    // nothing to recover.
    ASSERT_EQ(scalar("history.db", "SELECT COUNT(*) FROM operations WHERE kind = 'scan' AND status = 'running'"), 1);

    auto next = start_process({"scan", folder(), "--json"});
    const auto summary = finish(*next);
    EXPECT_EQ(summary["files"], 10000);
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM assets WHERE is_present = 1"), 10000);
    // The next scan closes the dead run in all three places: the run in asset.db, the operation in
    // history.db and an event in logs.db. A count of 1 also shows that its own run was not marked
    // failed.
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM scan_runs WHERE status = 'running'"), 0);
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM scan_runs WHERE status = 'failed' "
                                 "AND error = 'Interrupted before it finished.' AND completed_at IS NOT NULL"),
              1);
    EXPECT_EQ(scalar("history.db", "SELECT COUNT(*) FROM operations WHERE status = 'failed' "
                                   "AND error_message = 'Interrupted before it finished.'"),
              1);
    EXPECT_EQ(scalar("logs.db", "SELECT COUNT(*) FROM events WHERE message = 'Interrupted operation closed'"), 1);
}

// What a scan leaves in the index, without what differs between two copies
// of one tree or between two scans: times of the scan, generations, status
// change times and file identities.
std::vector<std::string> index_contents(const db::ProjectDatabaseFoundation& foundation, const Project& project)
{
    return foundation.connect(project, "asset.db", [](db::Connection& c) {
        std::vector<std::string> lines;
        // The sorting makes the lines independent of the order in which rows were written, which
        // differs after an interrupted scan. IFNULL turns a missing hash or type into empty text,
        // so each column reads as a string.
        for (const auto& row : c.query("SELECT relative_path, name, extension, parent_path, size, modified_ns, "
                                       "IFNULL(content_sha256, ''), IFNULL(mime_type, ''), is_present "
                                       "FROM assets ORDER BY relative_path")) {
            std::string line = "asset";
            // The bound must match the number of columns selected above; a column added there
            // without raising it would go uncompared.
            for (int i = 0; i < 9; ++i) {
                line += '|' + row[i].as_string();
            }
            lines.push_back(line);
        }
        // Folder rows are compared too, as a wrong signature or total could stay behind even when
        // every asset row is right.
        for (const auto& row : c.query("SELECT relative_path, directory_mtime_ns, entry_signature, file_count, "
                                       "total_bytes FROM folder_index ORDER BY relative_path")) {
            std::string line = "folder";
            for (int i = 0; i < 5; ++i) {
                line += '|' + row[i].as_string();
            }
            lines.push_back(line);
        }
        return lines;
    });
}

// A scan killed at any moment leaves an index that the next scan brings to
// exactly what one uninterrupted scan of the same tree gives.
TEST_F(ScanProcessTest, AScanKilledAtAnyMomentIsMadeWholeByTheNextOne)
{
    make_tree(40, 400);
    // This full scan of 40 * 400 files fills the index first, so the killed scans below update an
    // existing index instead of building a new one.
    ASSERT_EQ(finish(*start_process({"scan", folder(), "--json"}))["files"], 16000);

    for (const int delay_ms : {0, 40, 120, 260}) {
        SCOPED_TRACE("killed " + std::to_string(delay_ms) + " ms into the walk");
        // Changes for the killed scan to be part-way through: new files and
        // folders, files gone, files rewritten.
        for (int f = 0; f < 40; f += 3) {
            const auto reel = dir / ("Reel" + std::to_string(f));
            write_file(reel / ("new" + std::to_string(delay_ms) + ".mov"), "new");
            // The offset delay_ms / 20 is 0, 2, 6 and 13 over the rounds, so a folder loses a
            // different clip each time: Reel3 loses clip3, clip5, clip9 and clip16. The highest
            // number is 13 + 6 = 19, well clear of the rewritten clips from 100 up.
            std::filesystem::remove(reel / ("clip" + std::to_string(delay_ms / 20 + f % 7) + ".mov"));
            // The text grows from 11 to 12 to 13 characters, but "rewritten 120" and "rewritten
            // 260" are equally long. In the last round the size therefore stays the same and only
            // the modification time tells of the change.
            write_file(reel / ("clip" + std::to_string(100 + f) + ".mov"), "rewritten " + std::to_string(delay_ms));
        }
        write_file(dir / ("Day" + std::to_string(delay_ms)) / "sound.wav", "RIFF");

        // An untouched copy of the tree and its index, times kept.
        const tsvo::testing::TempDir copy_parent;
        // This path must not exist yet: cp would put the tree inside an existing directory instead
        // of making it the copy.
        const auto copy = copy_parent / "copy";
        // The index comparison includes file and directory times, so a copy without -a would
        // differ in every row. It must also be taken before the scan to be killed starts, or it
        // would carry that scan's traces.
        const std::string command = "cp -a '" + dir.path().string() + "' '" + copy.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);

        auto killed = start_process({"scan", folder()});
        const std::int64_t runs = scalar("asset.db", "SELECT COUNT(*) FROM scan_runs");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (scalar("asset.db", "SELECT COUNT(*) FROM scan_runs") == runs
               && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
        killed->waitForFinished();

        // The original gets its repairing scan and the copy its single uninterrupted one. Both
        // began from the same files and the same index, so any difference comes from the kill.
        finish(*start_process({"scan", folder(), "--json"}));
        finish(*start_process({"scan", QString::fromStdString(copy.string()), "--json"}));
        const Project copied = foundation.open(copy);
        EXPECT_EQ(index_contents(foundation, project), index_contents(foundation, copied));
    }
}

TEST(NativeArguments, PathsThatAreNotUtf8ReachTheProgramByteForByte)
{
    const tsvo::testing::TempDir parent;
    // The byte E9 followed by a blank is not valid UTF-8. The blank also ends the hex escape,
    // which would otherwise take in further hex digits.
    const std::filesystem::path root = parent / "Caf\xe9 Reel";
    std::filesystem::create_directory(root);
    const db::ProjectDatabaseFoundation foundation;
    foundation.create(root, "Cafe");
    write_file(root / "clip.mov", "x");
    // QProcess would re-encode the argument, so the shell builds its bytes.
    const QString script = QStringLiteral("\"$0\" validate \"$1/$(printf 'Caf\\351 Reel')\" && "
                                          "\"$0\" scan \"$1/$(printf 'Caf\\351 Reel')\" --json");
    auto process = start_process({"-c", script, tsvo::testing::tsvo_program(),
                                  QString::fromStdString(parent.path().string())},
                                 "/bin/sh");
    ASSERT_TRUE(process->waitForFinished(60000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(process->readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("ok\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"files\": 1")) << out.toStdString();
}

TEST(DataRoot, EverySubcommandKeepsApplicationStateWhereItIsTold)
{
    const tsvo::testing::TempDir dir;
    // Neither "state" nor "nested" is created here, so the program has to make the whole path
    // itself.
    const std::filesystem::path state = dir / "state" / "nested";
    std::filesystem::create_directory(dir / "Shoot");
    const QString folder = QString::fromStdString((dir / "Shoot").string());
    const QString root = QString::fromStdString(state.string());
    // The order matters: init records the project that recent then lists. The two also cover both
    // spellings of the option, before the subcommand with a separate value and after it with an
    // equals sign.
    for (const QStringList& arguments : {QStringList{"--data-root", root, "init", folder, "--name", "Shoot"},
                                         QStringList{"recent", "--json", "--data-root=" + root}}) {
        auto process = start_process(arguments);
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        if (arguments.contains("recent")) {
            const auto recent = nlohmann::json::parse(process->readAllStandardOutput().toStdString());
            ASSERT_EQ(recent.size(), 1u);
            EXPECT_EQ(recent[0]["name"], "Shoot");
        }
    }
    EXPECT_TRUE(std::filesystem::exists(state / "data" / "application.db"));

    struct Case {
        const char* name;
        QStringList arguments;
        int status;
    };
    write_file(dir / "plain", "x");
    // A missing or empty value is a usage error with status 2. A path that names a plain file is
    // well-formed and fails only when used, with status 1.
    for (const Case& c : {Case{"no folder", {"recent", "--data-root"}, 2},
                          Case{"empty folder", {"recent", "--data-root="}, 2},
                          Case{"a file", {"recent", "--data-root", QString::fromStdString((dir / "plain").string())}, 1}}) {
        SCOPED_TRACE(c.name);
        auto process = start_process(c.arguments);
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), c.status);
        EXPECT_FALSE(process->readAllStandardError().isEmpty());
    }
}

} // namespace
} // namespace tsvo::cli
