/*
 * Interrupts renames, undos and redos at one file-system call after another and checks that
 * recovery puts files, asset rows and history back in agreement. Each run happens in a forked
 * child that exits abruptly, while the parent waits, then recovers the same folder and compares it
 * with a snapshot taken before. A prepared project is copied for each kill, so the runs start from
 * equal states. Later tests build harder states, some by hand: a place taken meanwhile, files that
 * swapped places, a stored path outside the project and a lock held by another writer.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "database/project_operation_lock.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/plan_executor.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

// Stored as the operation's error message, with a further sentence added when a file could not be
// returned.
constexpr const char* RECOVERED = "The operation was interrupted; its files were returned to their previous names.";

// One project with its engines, built afresh for every simulated kill.
struct RenameProject {
    // The content of a file is its original path, so it can be recognised wherever it ends up.
    RenameProject()
    {
        for (const char* name : {"d/A001.mov", "d/A001.wav", "d/B002.mov", "d/B002.wav", "d/P_02.mov"}) {
            write_file(dir / name, name);
        }
        scanner.scan(project);
    }
    // A copy of another project folder as it stands, databases included:
    // far quicker than building the same state again.
    explicit RenameProject(const RenameProject& model) : project(copied(model.dir.path(), dir.path())) {}

    // Static because it runs while the members are still being built. It can use the new folder
    // since dir is declared before project, and it opens the copy through a foundation of its own.
    static Project copied(const fs::path& from, const fs::path& to)
    {
        // The target folder exists already, so the content of the source folder is copied into it.
        // Links are copied as links, not followed.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return db::ProjectDatabaseFoundation().open(to);
    }

    const db::ConnectionFactory& connect() const { return foundation.connection_factory(); }

    std::string text(std::string_view database, const std::string& sql) const
    {
        return connect().connect(project, database, [&](db::Connection& c) {
            const auto row = c.query_one(sql);
            return row ? (*row)[0].as_string() : std::string("(none)");
        });
    }

    // The files the batches rename: two clips with their sound. d/P_02.mov
    // is not among them and stands where B002.mov is going.
    std::vector<fs::path> sources() const
    {
        return {dir / "d/A001.mov", dir / "d/A001.wav", dir / "d/B002.mov", dir / "d/B002.wav"};
    }

    // Every regular file outside .tsvo and in its overwrite backups, by
    // content (each file holds its original relative path), with where it
    // is now.
    std::multimap<std::string, std::string> files() const
    {
        std::multimap<std::string, std::string> result;
        const auto walk = [&](const fs::path& folder) {
            // With an error code a missing folder gives the end iterator instead of an exception,
            // so a project without backups needs no preparation.
            std::error_code error;
            for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
                 ++it) {
                // Stops the walk of the project from entering .tsvo. The second walk begins below
                // it, so the backups are still found.
                if (it->path().filename() == ".tsvo") {
                    it.disable_recursion_pending();
                    continue;
                }
                // The status of the link itself is asked for, so a link to a file does not count
                // as a file.
                if (fs::is_regular_file(fs::symlink_status(it->path()))) {
                    std::ifstream in(it->path());
                    std::string content;
                    std::getline(in, content);
                    result.emplace(content, fs::relative(it->path(), dir.path()).string());
                }
            }
        };
        walk(dir.path());
        // Staging is not walked. A file stranded there is missing from the result, and the size
        // comparison after recovery notices it.
        walk(project.vexo_root() / "overwrite-recovery");
        return result;
    }

    std::size_t staged_files() const
    {
        std::size_t count = 0;
        std::error_code error;
        // A staging folder that does not exist counts as empty.
        for (const auto& entry : fs::recursive_directory_iterator(project.vexo_root() / "rename-staging", error)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }

    // Declared first so that it exists before the project is created in it and is removed only
    // after the services are gone.
    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    // This initialiser creates a new project; the copying constructor replaces it and creates
    // none.
    Project project = foundation.create(dir.path(), "Night Shoot");
    RenamePattern pattern{.name_template = "{project}_{serial}", .project_prefix = "P", .padding = 2};
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    ScannerService scanner{connect(), history, events, std::make_shared<IntelligenceService>(connect(), events)};
    RenameService rename{connect(), history, serials, events};
};

// Runs `work` in a child process that dies (as if killed) right before its
// `calls`-th link, unlink or publish; false when it finished before that.
bool killed_before_call(int calls, const std::function<void()>& work)
{
    // The child has its own copy of memory but works on the same folder, so only what reached the
    // disk is seen by the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // Shared, because the three replaced calls each hold a copy of the lambda and must advance
        // one common count.
        auto count = std::make_shared<std::atomic<int>>(0);
        const auto die_at_count = [count, calls] {
            // Counting comes before the real call, so with calls at 3 two calls take effect and
            // the third does not. _exit runs no destructors or handlers, so no clean-up code can
            // tidy the state first.
            if (++*count >= calls) {
                ::_exit(9);
            }
        };
        // Fetched before the replacement is installed, so the wrappers forward to the real
        // functions.
        const FileSystemCalls real = real_file_system_calls();
        FileSystemCalls dying;
        dying.link = [=](const char* from, const char* to) { die_at_count(); return real.link(from, to); };
        dying.unlink = [=](const char* path) { die_at_count(); return real.unlink(path); };
        dying.publish = [=](const fs::path& from, const fs::path& to) { die_at_count(); real.publish(from, to); };
        const ScopedFileSystemCalls scoped(dying);
        // Nothing may leave this block: an exception or a return would let the child carry on with
        // the test run beside its parent.
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only exit code 9 means the kill happened. The code may be read only after a normal exit,
    // hence the order of the two tests.
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

// What must hold after any kill and the recovery that follows it.
void expect_put_right(const RenameProject& p, const std::multimap<std::string, std::string>& before,
                      const QString& kind, const std::string& context)
{
    SCOPED_TRACE(context);
    const auto after = p.files();
    // Equal sizes and one occurrence of each content together mean that no file was lost or
    // doubled. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [content, where] : before) {
        EXPECT_EQ(after.count(content), 1u) << content;
    }
    EXPECT_EQ(p.staged_files(), 0u);
    EXPECT_EQ(p.text("history.db", "SELECT count(*) FROM operations WHERE status = 'running'"), "0");
    // Backups are counted in the snapshot, so a file displaced by an overwrite must still have its
    // row.
    EXPECT_EQ(p.text("asset.db", "SELECT count(*) FROM assets"), std::to_string(before.size()));

    // Every row names a file, and the newest execution is all or nothing.
    const auto rows = p.connect().connect(p.project, "asset.db", [](db::Connection& c) {
        return c.query("SELECT relative_path FROM assets");
    });
    for (const auto& row : rows) {
        EXPECT_TRUE(fs::is_regular_file(p.dir / row[0].as_string())) << row[0].as_string();
    }
    // The newest operation comes first, and only the first row is read.
    const std::string serial = p.text(
        "history.db", "SELECT serial FROM operations WHERE kind = '" + kind.toStdString() + "' ORDER BY id DESC");
    const bool completed = p.text("history.db", "SELECT status FROM operations WHERE serial = '" + serial + "'") ==
                           "completed";
    const auto items = p.history->operation_items(p.project, QString::fromStdString(serial));
    for (const auto& item : items) {
        // A completed operation must have its files at the targets, any other at the sources. The
        // target is optional and is read only in the completed case.
        const fs::path at = p.dir / (completed ? item.target->toStdString() : item.source.toStdString());
        EXPECT_TRUE(fs::is_regular_file(at)) << at;
    }
}

class ExecutionRecoveryTest : public ::testing::Test {};

TEST_F(ExecutionRecoveryTest, AKillAtAnyFileStepIsPutRightOnOpening)
{
    // The batch renames four files, B002.mov to P_02.mov, whose file goes
    // to a backup under the overwrite policy: every step of the execution,
    // the backup included, is killed once.
    const RenameProject model;
    // There is no upper bound: the loop ends with the first number the run finishes without
    // reaching, so new file steps are covered without a change here.
    for (int call = 1;; ++call) {
        RenameProject p(model);
        const auto before = p.files();
        // The batch runs in the child, so the services of p in this process have taken no part in
        // it when they recover the folder.
        const bool killed = killed_before_call(
            call, [&] { p.rename.execute_batch(p.project, p.sources(), p.pattern, "overwrite"); });
        // Called after the unkilled run too, which shows that recovery leaves a completed batch
        // alone.
        const auto recovered = p.rename.recover_at_open(p.project);
        expect_put_right(p, before, "rename_batch", "killed before file call " + std::to_string(call));
        if (!killed) {
            EXPECT_TRUE(recovered.empty());
            // Finishing at 17 or later means at least 16 calls were counted. A run that ended
            // early, or bypassed the replaced calls, would otherwise pass with hardly a kill.
            EXPECT_GT(call, 16);
            break;
        }
        // Joining a text with null gives null in SQL, so a missing message is turned into an empty
        // one.
        const std::string status = p.text("history.db", "SELECT status || ' ' || coalesce(error_message, '') FROM "
                                                        "operations WHERE kind = 'rename_batch'");
        EXPECT_EQ(status, std::string("failed ") + RECOVERED) << call;
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_TRUE(recovered[0].left.isEmpty());
        const auto event = nlohmann::json::parse(
            p.text("logs.db", "SELECT context_json FROM events WHERE message = 'Interrupted rename recovered'"));
        // The event log must report as many returned files as the caller was told.
        EXPECT_EQ(event["returned"].size(), static_cast<std::size_t>(recovered[0].returned.size()));
    }
}

TEST_F(ExecutionRecoveryTest, AKilledUndoOrRedoLeavesTheTimelineAsBefore)
{
    struct Case {
        const char* kind;
        std::function<void(RenameProject&)> prepare;
        std::function<void(RenameProject&)> run;
        const char* undone_after_recovery;   // whether the batch counts as undone
    };
    // An interrupted undo leaves the batch not undone (0), and an interrupted redo leaves it still
    // undone (1). For redo, the batch must be executed and undone beforehand.
    const std::vector<Case> cases = {
        {"undo", [](RenameProject& p) { p.rename.execute_batch(p.project, p.sources(), p.pattern, "overwrite"); },
         [](RenameProject& p) { p.rename.undo_latest(p.project); }, "0"},
        {"redo",
         [](RenameProject& p) {
             p.rename.execute_batch(p.project, p.sources(), p.pattern, "overwrite");
             p.rename.undo_latest(p.project);
         },
         [](RenameProject& p) { p.rename.redo_latest(p.project); }, "1"},
    };
    for (const Case& c : cases) {
        // Prepared once and then only copied, history included, so the batch is not executed again
        // for each kill.
        RenameProject model;
        c.prepare(model);
        for (int call = 1;; ++call) {
            RenameProject p(model);
            const auto before = p.files();
            const bool killed = killed_before_call(call, [&] { c.run(p); });
            p.rename.recover_at_open(p.project);
            const std::string context = std::string(c.kind) + " killed before file call " + std::to_string(call);
            expect_put_right(p, before, c.kind, context);
            // Leaves before the count below, since a finished undo or redo has rightly changed it.
            if (!killed) {
                break;
            }
            // Both null and an empty text mean that the batch is not undone.
            EXPECT_EQ(p.text("history.db", "SELECT count(*) FROM operations WHERE kind = 'rename_batch' AND "
                                           "undone_by IS NOT NULL AND undone_by != ''"),
                      c.undone_after_recovery)
                << context;
            // The timeline works on: the interrupted step can be taken again.
            EXPECT_NO_THROW(c.run(p)) << context;
        }
    }
}

TEST_F(ExecutionRecoveryTest, AFileWhosePlaceWasTakenStaysAndIsNamed)
{
    RenameProject p;
    // Skip leaves out the clip that would become P_02; killed before the
    // second staged file moved on: one .mov is at P_01.mov, its .wav waits
    // in staging.
    killed_before_call(7, [&] { p.rename.execute_batch(p.project, p.sources(), p.pattern, "skip"); });
    // (Which clip takes P_02 and is skipped depends on the group order.)
    const fs::path emptied = fs::exists(p.dir / "d/A001.wav") ? p.dir / "d/B002.wav" : p.dir / "d/A001.wav";
    // Stands on the original name of the staged .wav. Recovery may not replace it, so the .wav has
    // to stay in staging.
    write_file(emptied, "a newcomer");
    const auto recovered = p.rename.recover_interrupted(p.project);
    ASSERT_EQ(recovered.size(), 1u);
    ASSERT_EQ(recovered[0].left.size(), 1);
    // The caller learns where the file is now, not where it belongs.
    EXPECT_TRUE(recovered[0].left[0].startsWith(".tsvo/rename-staging/")) << recovered[0].left[0].toStdString();
    EXPECT_EQ(p.text("history.db", "SELECT error_message FROM operations WHERE kind = 'rename_batch'"),
              std::string(RECOVERED) + " 1 file(s) could not be returned to their places; see the project events.");

    // Once the place is free again, the next rename's recovery returns it.
    fs::remove(emptied);
    // The operation is picked up again although the first recovery has already written its error
    // message, because one of its files is still staged.
    const auto later = p.rename.recover_interrupted(p.project);
    ASSERT_EQ(later.size(), 1u);
    // A returned file is reported by its original path within the project.
    EXPECT_EQ(later[0].returned, QStringList{QString::fromStdString(fs::relative(emptied, p.dir.path()).string())});
    EXPECT_EQ(p.staged_files(), 0u);
}

TEST_F(ExecutionRecoveryTest, FilesThatTookEachOthersPlacesAllGetHome)
{
    // A batch that swapped A001.mov and B002.mov and rotated the sound
    // files, killed after its index update: every file at its target,
    // every row with it.
    RenameProject p;
    // Begun and never finished, the operation looks like one whose process died.
    const QString serial = p.history->begin(p.project, "rename_batch", "Prepare Rename Vexo batch");
    // The .mov files form a cycle of two, and the other three a cycle: A001.wav to B002.wav,
    // B002.wav to P_02.mov, P_02.mov to A001.wav. Each place a file must return to is held by
    // another, so no file can go straight home.
    const std::vector<std::pair<std::string, std::string>> moves = {
        {"d/A001.mov", "d/B002.mov"}, {"d/B002.mov", "d/A001.mov"},
        {"d/A001.wav", "d/B002.wav"}, {"d/B002.wav", "d/P_02.mov"}, {"d/P_02.mov", "d/A001.wav"}};
    std::vector<NewOperationItem> items;
    for (const auto& [from, to] : moves) {
        // Size and digest are taken before the moves, while the old name still leads to the right
        // file.
        items.push_back({QString::fromStdString(from), QString::fromStdString(to), fs::file_size(p.dir / from),
                         QString::fromStdString(sha256_file(p.dir / from))});
    }
    p.history->add_items(p.project, serial, items);
    const auto before = p.files();
    // Done in two passes through a temporary name, as a direct rename would replace a file that
    // has yet to move.
    for (const auto& [from, to] : moves) {
        fs::rename(p.dir / from, p.dir / (to + ".moving"));
    }
    for (const auto& [from, to] : moves) {
        fs::rename(p.dir / (to + ".moving"), p.dir / to);
    }
    // The rows need the same detour. Without it, A001.mov changed to B002.mov would be caught by
    // the next update, and both rows would end at A001.mov.
    p.connect().connect(p.project, "asset.db", [](db::Connection& c) {
        c.execute("UPDATE assets SET relative_path = relative_path || '.row'");
    });
    p.connect().connect(p.project, "asset.db", [&](db::Connection& c) {
        for (const auto& [from, to] : moves) {
            c.execute("UPDATE assets SET relative_path = ? WHERE relative_path = ?", {to, from + ".row"});
        }
    });

    const auto recovered = p.rename.recover_interrupted(p.project);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].returned.size(), 5);
    EXPECT_TRUE(recovered[0].left.isEmpty());
    // Each content is at its old place again, not merely present somewhere.
    EXPECT_EQ(p.files(), before);
    EXPECT_EQ(p.staged_files(), 0u);
    // Each row names its own file again.
    for (const auto& [from, to] : moves) {
        // The contents differ, so a row returned to the wrong name shows a digest that does not
        // fit its file.
        EXPECT_EQ(p.text("asset.db", "SELECT content_sha256 FROM assets WHERE relative_path = '" + from + "'"),
                  sha256_file(p.dir / from))
            << from;
    }
}

TEST_F(ExecutionRecoveryTest, StoredPathsOutsideTheProjectAreLeftAlone)
{
    RenameProject p;
    tsvo::testing::TempDir outside;
    // These 7 bytes match the size recorded below, and so does the digest.
    write_file(outside / "victim.mov", "keep me");
    const QString serial = p.history->begin(p.project, "rename", "Rename d/A001.mov");
    const std::string digest = sha256_file(outside / "victim.mov");
    // Relative to the project, this path has to climb out of it.
    const QString escape = QString::fromStdString(fs::relative(outside / "victim.mov", p.dir.path()).string());
    // The source is missing and the target matches in size and digest, so the item looks like a
    // finished move to be taken back. Only the target's location speaks against it.
    p.history->add_items(p.project, serial,
                         {{QStringLiteral("d/escaped.mov"), escape, 7, QString::fromStdString(digest)}});
    const auto recovered = p.rename.recover_interrupted(p.project);
    EXPECT_TRUE(fs::exists(outside / "victim.mov"));
    EXPECT_FALSE(fs::exists(p.dir / "d/escaped.mov"));
    // The operation still counts as recovered, with nothing returned.
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_TRUE(recovered[0].returned.isEmpty());
    const auto event = nlohmann::json::parse(
        p.text("logs.db", "SELECT context_json FROM events WHERE message = 'Interrupted rename recovered'"));
    // The event names the item by its source path, not by the place outside.
    EXPECT_EQ(event["unsafe"], nlohmann::json::array({"d/escaped.mov"}));
}

TEST_F(ExecutionRecoveryTest, OpeningTouchesNothingWhileAnotherWriterHoldsTheLock)
{
    RenameProject p;
    // Leaves a running operation behind. The fork comes before the writer thread starts, since a
    // child receives only the thread that called fork.
    killed_before_call(3, [&] { p.rename.execute_batch(p.project, p.sources(), p.pattern, "skip"); });
    std::atomic<bool> held = false;
    std::atomic<bool> release = false;
    std::thread writer([&] {
        // Held until the lambda ends, that is until release is set.
        const db::ProjectOperationLock lock(p.project, std::chrono::seconds(5));
        held = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Waits until the lock is really taken; otherwise recovery could get there first and the test
    // would prove nothing.
    while (!held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The writer lets go only further down, so this call must return without ever getting the
    // lock, and without an exception.
    EXPECT_TRUE(p.rename.recover_at_open(p.project).empty());
    EXPECT_EQ(p.text("history.db", "SELECT status FROM operations WHERE kind = 'rename_batch'"), "running");
    release = true;
    // Once joined, the thread has destroyed its lock, so the next recovery finds the project free.
    // A thread destroyed unjoined would end the process, which is why the checks before this are
    // EXPECT and not ASSERT.
    writer.join();
    // The operation passed over before is still there to be recovered.
    EXPECT_EQ(p.rename.recover_at_open(p.project).size(), 1u);
}

} // namespace
} // namespace tsvo
