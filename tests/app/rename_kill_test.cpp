/*
 * Kills real tsvo processes in the middle of a rename or an undo and checks that opening the
 * project afterwards repairs it. A test first times one complete run, then repeats the command
 * with kills at moments scaled to that time. After each kill the open command runs, and the files
 * on disk are compared with the history and the index. The check rests on every file having unique
 * content, which identifies a file whatever its name is.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "support/file_layout.hpp"
#include "support/tsvo_process.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using tsvo::testing::start_process;
using tsvo::testing::write_file;

// Project-relative path ("/"-separated) -> content of every file outside .tsvo.
using tsvo::testing::Layout;
using tsvo::testing::read_all;

// Compared as a prefix only, because the stored error message may go on after it.
const std::string RECOVERED = "The operation was interrupted; its files were returned to their previous names.";
// No source is named, so the batch covers every indexed file of the project.
const QStringList APPLY = {"--template", "{project}_{serial}", "--project-prefix", "KILL"};

using tsvo::testing::Exit;
using tsvo::testing::finish;

// Where two layouts differ, the first few places and a count.
std::string differences(const Layout& expected, const Layout& actual)
{
    // A file moved to another name counts twice, once as missing and once as unexpected; two files
    // that swapped names count as two files in the wrong place.
    std::vector<std::string> lines;
    for (const auto& [path, content] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            lines.push_back("missing " + path);
        } else if (found->second != content) {
            lines.push_back(path + " holds the file of another place");
        }
    }
    for (const auto& [path, content] : actual) {
        if (!expected.contains(path)) {
            lines.push_back("unexpected " + path);
        }
    }
    std::string text;
    // A misplaced batch can differ in thousands of places, so twelve lines are shown and the full
    // count follows.
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i) {
        text += "  " + lines[i] + "\n";
    }
    if (!lines.empty()) {
        text += "  (" + std::to_string(lines.size()) + " differences)\n";
    }
    return text;
}

// A project of 500 clips, each a .mov with .wav and .xml sidecars of its
// stem, across 10 reels; every file's content is its own. Renames and undos
// are killed by SIGKILL at moments spread over one uninterrupted run, and
// each time opening the project must leave every file exactly once, each
// where the history says it is, with the index following.
class RenameKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = foundation.create(dir.path(), "Kill Shoot");
        for (int reel = 0; reel < 10; ++reel) {
            for (int clip = 0; clip < 50; ++clip) {
                for (const char* extension : {".mov", ".wav", ".xml"}) {
                    const std::string name = "Reel" + std::to_string(reel) + "/A" + std::to_string(clip) + extension;
                    // The path is part of the content, so no two files are alike; the reverse map
                    // below would lose entries otherwise.
                    write_file(dir / name, "take of " + name + "\n");
                }
            }
        }
        original = layout();
        // 10 reels of 50 clips with 3 files each make 1500. A smaller number would mean that files
        // were not written or not seen.
        ASSERT_EQ(original.size(), 1500u);
        for (const auto& [path, content] : original) {
            origin[content] = path;
        }
        // The scan comes last, when all files are in place, since a rename works from the index.
        const Exit scan = run({"scan", folder()});
        ASSERT_EQ(scan.status, 0) << scan.err;
    }

    QString folder() const { return QString::fromStdString(dir.path().string()); }
    // The process object lives until the end of the full expression, so it is still there while
    // finish waits for it.
    Exit run(const QStringList& arguments) const { return finish(*start_process(arguments)); }

    Layout layout() const { return tsvo::testing::layout_of(dir.path()); }

    std::vector<db::Row> query(std::string_view database, const std::string& sql, const db::Params& params = {}) const
    {
        // Reads a project database directly from the test process, without going through a command
        // that might change or repair what is being examined.
        return foundation.connect(project, database, [&](db::Connection& c) { return c.query(sql, params); });
    }

    std::int64_t last_operation() const
    {
        // An empty table gives 0, so "id > since" then matches every later operation.
        return query("history.db", "SELECT IFNULL(MAX(id), 0) FROM operations")[0][0].as_int();
    }

    // Checks the project against every file it started with and against
    // the operation of `kind` begun after operation `since` (if any), which
    // started from `before`; returns that operation's status ("" if none).
    std::string check_project(const std::string& kind, std::int64_t since, const Layout& before) const
    {
        // The checks here do not stop at the first failure: the fatal ASSERT macros need a
        // function returning void, and this one returns a status. One broken run therefore reports
        // all that is wrong with it.
        const Layout now = layout();

        // Every original file exactly once, and nothing else.
        std::map<std::string, std::vector<std::string>> places;
        // Turns the layout round, from content to the paths that hold it, so that a lost file, a
        // doubled file and a foreign file can be told apart.
        for (const auto& [path, content] : now) {
            places[content].push_back(path);
        }
        for (const auto& [content, at] : places) {
            if (!origin.contains(content)) {
                ADD_FAILURE() << "A file that is none of the project's: " << at.front();
            } else if (at.size() != 1) {
                ADD_FAILURE() << origin.at(content) << " is there " << at.size() << " times, e.g. at " << at.front()
                              << " and " << at.back();
            }
        }
        // The loop above sees only what is on disk; this one starts from the original files and so
        // finds those that have vanished.
        for (const auto& [content, path] : origin) {
            EXPECT_TRUE(places.contains(content)) << "The file first at " << path << " is gone";
        }

        // The layout leaves out .tsvo, so files still waiting in staging have to be looked for
        // separately. Empty folders there are accepted.
        std::vector<std::string> staged;
        const fs::path staging = dir / ".tsvo" / "rename-staging";
        if (fs::exists(staging)) {
            for (const auto& entry : fs::recursive_directory_iterator(staging)) {
                if (!entry.is_directory()) {
                    staged.push_back(entry.path().lexically_relative(dir.path()).generic_string());
                }
            }
        }
        // The message after the macro is evaluated only on failure, so front() is not called on an
        // empty list.
        EXPECT_TRUE(staged.empty()) << staged.size() << " file(s) left in staging, e.g. " << staged.front();

        // After a successful open no operation of any kind may be left running, whether or not
        // this round began it.
        for (const auto& row : query("history.db", "SELECT serial, kind FROM operations WHERE status = 'running'")) {
            ADD_FAILURE() << row[1].as_string() << " " << row[0].as_string() << " is still running";
        }

        // The operation's files are all at their targets if it completed,
        // all where they were if it did not.
        const auto operations = query("history.db",
                                      "SELECT serial, status, IFNULL(error_message, '') FROM operations "
                                      "WHERE kind = ? AND id > ? ORDER BY id",
                                      {kind, since});
        // None is allowed, as the kill can come before the command has recorded its operation. In
        // that case the expected layout stays as it was before.
        EXPECT_LE(operations.size(), 1u);
        Layout expected = before;
        std::string serial;
        std::string status;
        std::string error;
        if (!operations.empty()) {
            serial = operations.back()[0].as_string();
            status = operations.back()[1].as_string();
            error = operations.back()[2].as_string();
            if (status == "completed") {
                // Every moving file is taken out of the map before any is put back. With A to B
                // and B to C, moving one at a time would find B still occupied and report a clash
                // that the rename itself does not have.
                std::vector<std::pair<std::string, Layout::node_type>> moving;
                for (const auto& item : query("history.db",
                                              "SELECT source_rel, IFNULL(target_rel, source_rel) FROM operation_items "
                                              "WHERE operation_serial = ? ORDER BY ordinal",
                                              {serial})) {
                    const std::string source = item[0].as_string();
                    const std::string target = item[1].as_string();
                    // An item without a target reads as its own source through IFNULL, so it
                    // counts as not moved.
                    if (source == target) {
                        continue;
                    }
                    // Extracting the node carries the content along and lets the key be changed,
                    // which a map does not allow in place.
                    auto node = expected.extract(source);
                    EXPECT_FALSE(node.empty()) << serial << " moved " << source << ", which was not there";
                    moving.emplace_back(target, std::move(node));
                }
                for (auto& [target, node] : moving) {
                    // An empty node was already reported as a missing source; inserting it would
                    // fail too and report a false clash.
                    if (!node.empty()) {
                        node.key() = target;
                        // Insertion fails when the target is taken, either by another moved file
                        // or by one that stayed there.
                        EXPECT_TRUE(expected.insert(std::move(node)).inserted) << "two files moved to " << target;
                    }
                }
            } else {
                // An operation that did not complete must have ended as failed or cancelled, and
                // its files are then expected where they began.
                EXPECT_TRUE(status == "failed" || status == "cancelled") << status;
            }
        }
        const std::string moved_wrong = differences(expected, now);
        EXPECT_TRUE(moved_wrong.empty()) << kind << " " << serial << " ended \"" << status << "\" ("
                                         << error << ") but its files are not where that "
                                         << "puts them:\n" << moved_wrong;

        // The index names exactly the files there are.
        Layout indexed;
        for (const auto& row : query("asset.db", "SELECT relative_path FROM assets")) {
            // Only the keys matter here; the subscript creates an entry with empty content, so the
            // map serves as a sorted set of paths.
            indexed[row[0].as_string()];
        }
        std::vector<std::string> nowhere;
        for (const auto& [path, unused] : indexed) {
            if (!now.contains(path)) {
                nowhere.push_back(path);
            }
        }
        EXPECT_TRUE(nowhere.empty()) << nowhere.size() << " index row(s) name no file, e.g. " << nowhere.front();
        std::vector<std::string> unindexed;
        for (const auto& [path, unused] : now) {
            if (!indexed.contains(path)) {
                unindexed.push_back(path);
            }
        }
        EXPECT_TRUE(unindexed.empty()) << unindexed.size() << " file(s) without an index row, e.g. "
                                       << unindexed.front();
        return status;
    }

    // One uninterrupted run of `arguments` (an operation of `kind`), checked;
    // returns how long it took.
    milliseconds time_whole_run(const QStringList& arguments, const std::string& kind) const
    {
        // The layout and the last operation are noted before the run starts; taken later, they
        // would already include its work.
        const Layout before = layout();
        const std::int64_t since = last_operation();
        const auto start = std::chrono::steady_clock::now();
        const Exit exit = run(arguments);
        // The time includes starting and ending the process, just as the kill delay does, which is
        // also counted from the start.
        const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(exit.status, 0) << exit.err;
        EXPECT_EQ(check_project(kind, since, before), "completed");
        return took;
    }

    // Kills `arguments` at moments spread over `whole` (one uninterrupted
    // run), then opens the project and checks it. A run the kill missed is
    // taken back by `reset` (when given), so the next starts from the same
    // files, and the moments are spread over its time from then on.
    void kill_at_random_moments(const QStringList& arguments, const std::string& kind, milliseconds whole,
                                const QStringList& reset = {}) const
    {
        // The fixed seed gives the same fractions on each run of the test, though the delays still
        // follow the measured time.
        std::mt19937 random(1500);
        // The ends are left out because little work is under way there. With a whole run of 2000
        // ms the kills fall between 100 and 1900 ms.
        std::uniform_real_distribution<double> fraction(0.05, 0.95);
        int interrupted = 0;
        // A failure ends the rounds, since the next would start from a project already known to be
        // wrong.
        for (int round = 0; round < 4 && !HasFailure(); ++round) {
            const auto delay = static_cast<int>(fraction(random) * static_cast<double>(whole.count()));
            SCOPED_TRACE("tsvo " + arguments.first().toStdString() + " killed after " + std::to_string(delay) + " ms");
            // Taken anew in each round: a rename that escaped the kill leaves other names, and
            // those are the next round's starting point.
            const Layout before = layout();
            const std::int64_t since = last_operation();
            const auto start = std::chrono::steady_clock::now();
            auto child = start_process(arguments);
            // Returning true means the run ended before its kill. Its real time replaces the
            // estimate, so later delays fit the speed now seen.
            if (child->waitForFinished(delay)) {   // reads its output meanwhile
                whole = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
            }
            child->kill();
            finish(*child);
            // Has to be read before the open below, because recovery ends the running operation
            // and with it the proof that the kill struck during the work.
            const auto left_running = query("history.db",
                                            "SELECT serial FROM operations WHERE kind = ? AND id > ? "
                                            "AND status = 'running'",
                                            {kind, since});

            const Exit open = run({"open", folder()});
            SCOPED_TRACE("open printed on stderr:\n" + open.err);
            ASSERT_EQ(open.status, 0);
            const std::string status = check_project(kind, since, before);
            // An operation found running must have been recovered by this open: marked failed,
            // named on stderr by kind and serial, and given the recovery message. If none was
            // running, any consistent outcome is accepted.
            if (!left_running.empty()) {
                ++interrupted;
                const std::string serial = left_running[0][0].as_string();
                EXPECT_EQ(status, "failed");
                EXPECT_NE(open.err.find("Recovered " + kind + " " + serial + ": "), std::string::npos);
                const auto error = query("history.db", "SELECT IFNULL(error_message, '') FROM operations "
                                                       "WHERE serial = ?", {serial});
                EXPECT_EQ(error[0][0].as_string().rfind(RECOVERED, 0), 0u) << error[0][0].as_string();
            }
            // An undo that completed leaves nothing for the next undo to do, so redo brings the
            // files back first. A failed run needs no reset, as check_project has already found
            // its files in their old places.
            if (status == "completed" && !reset.isEmpty()) {
                const Exit back = run(reset);
                ASSERT_EQ(back.status, 0) << back.err;
                const std::string still = differences(before, layout());
                ASSERT_TRUE(still.empty()) << still;
            }
        }
        // Four kills that all missed would pass every check without trying recovery, so at least
        // one must have caught the operation running.
        EXPECT_GE(interrupted, 1) << "every kill came before or after the work; none tried the recovery";
    }

    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
    Layout original;
    std::map<std::string, std::string> origin;   // content -> its first place
};

// A rename that completes renames the renamed files again the next time.
TEST_F(RenameKillTest, AKilledRenameLeavesEveryFileOnceWhereTheHistorySays)
{
    const QStringList apply = QStringList{"rename", "apply", folder()} + APPLY;
    const milliseconds whole = time_whole_run(apply, "rename_batch");
    // time_whole_run reports its failures without stopping the test, so they are checked here
    // before its time is used for the kills.
    ASSERT_FALSE(HasFailure());
    // No reset is given, because renaming files that are already renamed is a full piece of work
    // too. It also covers batches whose new names may belong to other files of the batch.
    kill_at_random_moments(apply, "rename_batch", whole);
}

TEST_F(RenameKillTest, AKilledUndoLeavesEveryFileOnceWhereTheHistorySays)
{
    const Exit rename = run(QStringList{"rename", "apply", folder()} + APPLY);
    ASSERT_EQ(rename.status, 0) << rename.err;
    const Layout renamed = layout();
    // Guards against a rename that changed nothing, after which every later comparison would pass
    // without meaning.
    ASSERT_FALSE(differences(original, renamed).empty());
    const milliseconds whole = time_whole_run({"undo", folder()}, "undo");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(differences(original, layout()).empty());
    // The timed undo used up the rename, so redo restores the state from which the killed undos
    // start.
    const Exit redo = run({"redo", folder()});
    ASSERT_EQ(redo.status, 0) << redo.err;
    ASSERT_TRUE(differences(renamed, layout()).empty());

    kill_at_random_moments({"undo", folder()}, "undo", whole, {"redo", folder()});
}

} // namespace
} // namespace tsvo::cli
