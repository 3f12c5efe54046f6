/*
 * Runs rename batches, undoes and redoes them, and compares the project's files and asset rows
 * before and after. Each file is written with its own path as content, so a listing shows both
 * where a file is now and where it began. Undo and redo work from the stored operation items and
 * the overwrite backups. The tests therefore tamper with those rows, make a file system call fail
 * or cancel midway, and expect the files to stay or return where they were.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>

#include "core/errors.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"
#include "utilities/file_system_calls.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

constexpr const char* NOT_REVERSIBLE = "This checkpoint has no reversible file changes.";

class UndoRedoTest : public tsvo::testing::ProjectFixture {
protected:
    // Scans once for all names, which adds one operation to the history; NothingToUndoOrRedo
    // counts on that.
    void files(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            write_file(dir / name, name);
        }
        scanner.scan(project);
    }

    // Every file outside .tsvo with its content (its original name), and
    // the overwrite backups.
    std::set<std::string> listing() const
    {
        std::set<std::string> result;
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
            const std::string relative = fs::relative(it->path(), dir.path()).string();
            if (relative == ".tsvo") {
                // The databases in there change with each operation and have no place in a
                // comparison of the user's files.
                it.disable_recursion_pending();
            } else if (it->is_regular_file()) {
                result.insert(relative + "=" + content(it->path()));
            }
        }
        std::error_code error;
        // With the error code, a folder that does not exist yet gives an empty range instead of an
        // exception.
        for (const auto& backup : fs::recursive_directory_iterator(project.vexo_root() / "overwrite-recovery", error)) {
            if (backup.is_regular_file()) {
                // The backup's path is left out, so listings match wherever it is kept. As this is
                // a set, two backups with equal content would show once.
                result.insert("backup=" + content(backup.path()));
            }
        }
        return result;
    }

    static std::string content(const fs::path& path)
    {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        return text;
    }

    std::string text(std::string_view database, const std::string& sql) const
    {
        return connect().connect(project, database, [&](db::Connection& c) {
            const auto row = c.query_one(sql);
            return row ? (*row)[0].as_string() : std::string("(none)");
        });
    }

    std::string rows() const
    {
        return text("asset.db", "SELECT group_concat(relative_path, ' ') FROM (SELECT relative_path FROM assets "
                                "ORDER BY relative_path)");
    }

    // With no sources the batch takes in the whole project, as the partial undo test relies on for
    // d1 and d2.
    QString batch(const char* policy = "cancel", std::vector<fs::path> sources = {})
    {
        return rename.execute_batch(project, sources, pattern, policy);
    }

    std::string status(const QString& serial) const
    {
        const auto operation = history->find_operation(project, serial);
        return operation ? operation->status.toStdString() : "(none)";
    }

    // Reads the optional without a check, so the serial must belong to a recorded operation.
    bool undone(const QString& serial) const { return history->find_operation(project, serial)->undone_by.has_value(); }

    // Two digits of padding give names such as P_01, which is why the overwrite test puts a
    // d/P_01.mov in the way.
    RenamePattern pattern{.name_template = "{project}_{serial}", .project_prefix = "P", .padding = 2};
    // The order matters here too: each service is built from pointers declared above it.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    ScannerService scanner{connect(), history, events, std::make_shared<IntelligenceService>(connect(), events)};
    RenameService rename{connect(), history, serials, events};
};

// The batch moves d/P_01.mov to a backup and puts d/A001.mov in its place. Undo must reverse both,
// and as the first listing holds no backup entry, the backup has to leave the recovery folder.
// Redo must make it again to match the renamed listing.
TEST_F(UndoRedoTest, UndoAfterAnOverwriteRestoresBothFilesAndRedoReplacesAgain)
{
    files({"d/A001.mov", "d/A001.wav", "d/P_01.mov"});
    const auto before = listing();
    const std::string rows_before = rows();
    const QString serial = batch("overwrite", {dir / "d/A001.mov", dir / "d/A001.wav"});
    const auto renamed = listing();
    EXPECT_TRUE(renamed.contains("backup=d/P_01.mov"));
    EXPECT_TRUE(renamed.contains("d/P_01.mov=d/A001.mov"));

    const QString undo = rename.undo_latest(project);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(rows(), rows_before);
    EXPECT_EQ(history->find_operation(project, serial)->undone_by, undo);
    const auto record = history->find_operation(project, undo);
    EXPECT_EQ(record->status, "completed");
    // An undo is not reversible itself, so a later undo_latest passes over it and redo is the way
    // back.
    EXPECT_FALSE(record->reversible);
    EXPECT_EQ(record->summary, "Restored 2 file(s) from " + serial);
    // The JSON is compared as text, so the order of the keys and the absence of blanks matter.
    EXPECT_EQ(text("logs.db", "SELECT context_json FROM events WHERE message = "
                              "'Operation reversed from permanent history'"),
              "{\"original_operation\":\"" + serial.toStdString() + "\",\"undo_operation\":\"" +
                  undo.toStdString() + "\"}");
    EXPECT_EQ(text("history.db", "SELECT status FROM timeline_checkpoints WHERE operation_serial = '" +
                                     serial.toStdString() + "'"),
              "restored");

    const QString redo = rename.redo_latest(project);
    EXPECT_EQ(listing(), renamed);
    EXPECT_FALSE(undone(serial));
    EXPECT_EQ(history->find_operation(project, redo)->summary, "Reapplied 2 file(s) from " + serial);
    // The replaced file keeps an asset row under its backup path.
    EXPECT_EQ(text("asset.db", "SELECT count(*) FROM assets WHERE relative_path LIKE '.tsvo/overwrite-recovery/%'"),
              "1");
}

// Scope and selector ignore case, outer blanks and slashes, so /D1/ finds d1. Only one of the two
// files goes back, so the operation must not be marked as undone.
TEST_F(UndoRedoTest, APartialFolderUndoLeavesTheOperationStanding)
{
    files({"d1/A001.mov", "d2/B002.mov"});
    const QString serial = batch();
    const QString undo = rename.undo_operation(project, serial, " Folder ", "/D1/");
    EXPECT_TRUE(fs::exists(dir / "d1/A001.mov"));
    EXPECT_FALSE(fs::exists(dir / "d2/B002.mov"));
    EXPECT_FALSE(undone(serial));
    EXPECT_EQ(history->find_operation(project, undo)->summary, "Restored 1 file(s) from " + serial);

    // The whole undo now meets the file already returned, and changes nothing.
    const auto between = listing();
    const std::string rows_between = rows();
    // The inner catch checks the wording and rethrows, since EXPECT_THROW looks only at the type.
    EXPECT_THROW(
        {
            try {
                rename.undo_latest(project);
            } catch (const UnsafeFileOperationError& error) {
                // P_01 or P_02, as the groups were numbered.
                EXPECT_TRUE(std::string(error.what()).starts_with("Source asset is missing: P_0")) << error.what();
                throw;
            }
        },
        UnsafeFileOperationError);
    EXPECT_EQ(listing(), between);
    EXPECT_EQ(rows(), rows_between);
    // The first row is the newest operation. This undo got far enough to be recorded and is marked
    // failed, unlike the refusals in the table further down, which leave no record.
    EXPECT_EQ(text("history.db", "SELECT status FROM operations ORDER BY id DESC"), "failed");
    EXPECT_FALSE(undone(serial));
}

// The two undos walk back from b to a, skipping the record of the first undo. Although a was
// undone last, redo picks b, because the choice goes by the age of the original operation and not
// by the time of its undo.
TEST_F(UndoRedoTest, RedoReappliesTheNewestUndoneOperation)
{
    files({"d/A001.mov"});
    const QString a = batch();
    write_file(dir / "d/B002.mov", "d/B002.mov");
    scanner.scan(project);
    // Naming the source keeps the already renamed d/P_01.mov out of this batch. The serial moves
    // on, so the new file becomes d/P_02.mov.
    const QString b = batch("cancel", {dir / "d/B002.mov"});
    rename.undo_latest(project);   // B
    rename.undo_latest(project);   // A
    EXPECT_TRUE(undone(a) && undone(b));
    const QString redo = rename.redo_latest(project);
    EXPECT_EQ(history->redo_of(project, redo), b);
    EXPECT_FALSE(undone(b));
    EXPECT_TRUE(undone(a));
    EXPECT_EQ(listing(), (std::set<std::string>{"d/A001.mov=d/A001.mov", "d/P_02.mov=d/B002.mov"}));
}

// The cases share one project, so each round renames, prepares, expects a refusal and restores the
// starting names. An unchanged operation count shows that scope, selector and stored paths are
// checked before the undo is begun.
TEST_F(UndoRedoTest, RefusalsComeBeforeAnythingIsRecorded)
{
    files({"d/A001.mov", "d/A001.wav"});
    const QString scan = history->recent(project, 1).front().serial;
    struct Case {
        const char* name;
        std::function<void(const QString& serial)> prepare;   // tampers with the batch
        std::function<void(const QString& serial)> run;
        const char* message;
    };
    // The returned function outlives this call, so sql is copied into it. The added WHERE limits
    // the change to the items of the current batch.
    const auto tamper = [this](const std::string& sql) {
        return [this, sql](const QString& serial) {
            connect().connect(project, "history.db", [&](db::Connection& c) {
                c.execute(sql + " WHERE operation_serial = ?", {serial});
            });
        };
    };
    const auto undo = [this](QString scope, std::optional<QString> selector) {
        return [this, scope, selector](const QString& serial) {
            rename.undo_operation(project, serial, scope, selector);
        };
    };
    const auto nothing = [](const QString&) {};
    // The selector " / " has nothing left after trimming, so it counts as missing. The stray
    // backup names a path inside the project, but outside the operation's recovery folder, and
    // that is enough to refuse it.
    const std::vector<Case> cases = {
        {"unknown", nothing, [this](const QString&) { rename.undo_operation(project, "TSVO-OP-99999999"); },
         NOT_REVERSIBLE},
        {"not reversible", nothing, [&](const QString&) { rename.undo_operation(project, scan); }, NOT_REVERSIBLE},
        {"already undone", [this](const QString&) { rename.undo_latest(project); }, undo("project", {}),
         NOT_REVERSIBLE},
        {"unknown scope", nothing, undo("galaxy", {}),
         "Rollback scope must be File, Folder, Department, or Project."},
        {"no selector", nothing, undo("file", QStringLiteral(" / ")),
         "Choose a file, folder, or department for rollback."},
        {"nothing in scope", nothing, undo("department", QStringLiteral("Sound")),
         "No file changes match the requested rollback scope."},
        {"source outside", tamper("UPDATE operation_items SET source_rel = '../A001.mov'"), undo("project", {}),
         "The selected item is outside this project."},
        {"absolute target", tamper("UPDATE operation_items SET target_rel = '/etc/passwd'"), undo("project", {}),
         "The selected item is outside this project."},
        {"target in .tsvo", tamper("UPDATE operation_items SET target_rel = '.tsvo/asset.db'"), undo("project", {}),
         "The project Vexo folder cannot be modified."},
        {"stray backup", tamper("UPDATE operation_items SET metadata_json = '{\"overwrite_backup\":\"d/A001.wav\"}'"),
         undo("project", {}), "The selected item is outside this project."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString serial = batch();
        c.prepare(serial);
        // Counted after prepare, because the already undone case adds an undo of its own there.
        const std::string operations = text("history.db", "SELECT count(*) FROM operations");
        const auto before = listing();
        try {
            c.run(serial);
            ADD_FAILURE() << "not refused";
        } catch (const UnsafeFileOperationError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(text("history.db", "SELECT count(*) FROM operations"), operations);
        EXPECT_EQ(listing(), before);
        // Back to the starting names for the next case.
        connect().connect(project, "history.db", [&](db::Connection& c) {
            // The files are put back by hand below, so this batch must no longer be open to an
            // undo.
            c.execute("UPDATE operations SET reversible = 0 WHERE serial = ?", {serial});
        });
        for (const auto& entry : fs::directory_iterator(dir / "d")) {
            const std::string original = content(entry.path());
            // The content is the path below dir, so a renamed file holding d/A001.mov goes back to
            // that place. A file that already has its old name is renamed to itself, which changes
            // nothing.
            fs::rename(entry.path(), dir / original);
        }
        // Brings the asset rows in line with the names restored by hand, before the next batch
        // reads them.
        scanner.scan(project);
    }
}

TEST_F(UndoRedoTest, NothingToUndoOrRedo)
{
    files({"d/A001.mov"});
    EXPECT_THROW(rename.undo_latest(project), UnsafeFileOperationError);
    EXPECT_THROW(rename.redo_latest(project), UnsafeFileOperationError);
    EXPECT_EQ(text("history.db", "SELECT count(*) FROM operations"), "1");
}

// The replaced file cannot be brought back from its backup, so the renamed file and the asset rows
// must also stay or return as the batch left them. Otherwise a half undone overwrite would remain.
TEST_F(UndoRedoTest, AFailedBackupRestoreRollsTheWholeUndoBack)
{
    files({"d/A001.mov", "d/P_01.mov"});
    const QString serial = batch("overwrite", {dir / "d/A001.mov"});
    const auto renamed = listing();
    const std::string rows_renamed = rows();
    FileSystemCalls failing;
    const FileSystemCalls real = real_file_system_calls();
    // Only links made from the recovery folder fail, with -1 and errno set as the system call
    // would do. Others go to the real call, which is copied into the lambda.
    failing.link = [real](const char* from, const char* to) {
        if (std::string_view(from).find("overwrite-recovery") != std::string_view::npos) {
            errno = EIO;
            return -1;
        }
        return real.link(from, to);
    };
    {
        const ScopedFileSystemCalls scoped(failing);
        EXPECT_THROW(rename.undo_latest(project), std::exception);
    }
    EXPECT_EQ(listing(), renamed);
    EXPECT_EQ(rows(), rows_renamed);
    EXPECT_FALSE(undone(serial));
    EXPECT_EQ(text("history.db", "SELECT kind || ' ' || status FROM operations ORDER BY id DESC"), "undo failed");
}

TEST_F(UndoRedoTest, CancellingAnUndoReturnsItsFilesAndRecordsItCancelled)
{
    files({"d/A001.mov", "d/A001.wav"});
    const QString serial = batch();
    const auto renamed = listing();
    int asked = 0;
    RenameCallbacks callbacks;
    // Answers no three times and yes from the fourth question on, so the cancel arrives after the
    // undo has been recorded.
    callbacks.cancel = [&] { return ++asked > 3; };
    EXPECT_THROW(rename.undo_latest(project, callbacks), OperationCancelled);
    EXPECT_EQ(listing(), renamed);
    EXPECT_FALSE(undone(serial));
    // The newest operation is the undo, and its message is worded for a rename.
    EXPECT_EQ(text("history.db", "SELECT status || ' ' || error_message FROM operations ORDER BY id DESC"),
              "cancelled Rename cancelled by operator.");
}

} // namespace
} // namespace tsvo
