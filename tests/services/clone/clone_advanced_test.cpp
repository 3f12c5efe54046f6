/*
 * Checks the clone modes that work on a clone folder which already exists: incremental, mirror and
 * selective. A typical test fills the project, makes a copy-mode clone, changes one side, runs a
 * mode, and then compares the report, the clone's tree, the recovery area and the recorded
 * history. Entries that a run replaces or takes out are expected below .tsvo/clone-recovery under
 * the serial of that run, so a test needs the run's report to find them. The fixture holds the
 * project, the clones folder and the service, and its list of progress paths is shared with the
 * callbacks.
 */
#include <gtest/gtest.h>

#include "clone_fixture.hpp"
#include "core/errors.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using namespace tsvo::testing::clone_support;
using tsvo::testing::TempDir;
using tsvo::testing::read_all;
using tsvo::testing::write_file;
using Tree = std::map<std::string, std::string>;

class CloneAdvancedTest : public tsvo::testing::CloneFixture {
protected:
    // Four files in two folders, cloned in copy mode as clones/Copy.
    fs::path fill_and_clone()
    {
        // The sizes, 10, 13, 5 and 3 bytes, matter to the byte counts checked later. With the
        // folders A and B the clone's visible tree has six entries.
        write("A/one.txt", "first take");
        write("A/two.txt", "second camera");
        write("B/three.txt", "three");
        write("top.txt", "top");
        return copy_clone("Copy");
    }

    fs::path recovery(const fs::path& clone, const QString& serial) const
    {
        // Recovery areas are kept apart by operation serial, so two runs that replace the same
        // file do not meet. A run that moves nothing makes no such folder.
        return clone / ".tsvo/clone-recovery" / serial.toStdString();
    }

    // Progress paths of a run, in the order reported.
    std::vector<std::string> progress_paths;
    CloneCallbacks recording()
    {
        CloneCallbacks callbacks;
        callbacks.progress = [this](std::int64_t current, std::int64_t, const QString& path) {
            // Checked before the push, so with two paths stored the next call has to report 3.
            // Paths left over from an earlier run would break this, which is why a test that
            // records twice clears the list in between.
            EXPECT_EQ(current, static_cast<std::int64_t>(progress_paths.size()) + 1);
            progress_paths.push_back(path.toStdString());
        };
        return callbacks;
    }
};

TEST_F(CloneAdvancedTest, RefusalsRecordNothingAndMoveNothing)
{
    // The clone Copy has to exist, or the cases that name it would be refused for a missing folder
    // instead of for the approval or selection they are about.
    fill_and_clone();
    write_file(clones / "a-file", "not a folder");
    // Both links sit in the clones folder, so the paths as written lie outside the project. The
    // refusals expected for them need the link's target to be looked at.
    fs::create_directory_symlink(root() / "A", clones / "link-into-project");
    fs::create_directory_symlink(base.path(), clones / "link-around-project");
    const Tree before = outside_databases();
    // Taken after the setup, since the copy clone above records an operation of its own.
    const std::int64_t operations = operation_count();

    const std::string needs_clone = "Incremental, Mirror, and Selective modes require an existing clone folder.";
    const std::string inside = "A clone destination cannot be inside its source project.";
    const std::string contains_project = "A clone folder cannot contain its source project.";
    struct Case {
        const char* label;
        QString mode;
        fs::path parent;
        QString name;
        QStringList selected;
        bool approved;
        std::string message;
    };
    // Cases supply the approval or the selection their mode needs unless that is what they test,
    // so one reason for refusal applies at a time. In the last case "", "  " and "./" all come
    // down to nothing, while a plain "." selects the whole project, as a later test shows.
    const std::vector<Case> cases = {
        {"no clone folder", "incremental", clones, "Missing", {}, false, needs_clone},
        {"no clone folder to mirror", "Mirror", clones, "Missing", {}, true, needs_clone},
        {"no clone folder to select into", "selective", clones, "Missing", {"A"}, false, needs_clone},
        {"a file for a clone folder", "incremental", clones, "a-file", {}, false, needs_clone},
        {"the project root", "incremental", root().parent_path(), "Night Shoot", {}, false, inside},
        {"a project folder", "incremental", root(), "A", {}, false, inside},
        {"a link into the project", "incremental", clones, "link-into-project", {}, false, inside},
        {"a folder holding the project", "incremental", base.path().parent_path(),
         QString::fromStdString(base.path().filename().string()), {}, false, contains_project},
        {"a link to a folder holding the project", "mirror", clones, "link-around-project", {}, true,
         contains_project},
        {"a name leaving the parent", "incremental", clones, "../x", {}, false, "Enter a valid clone folder name."},
        {"a blank name", "selective", clones, "  ", {"A"}, false, "Enter a valid clone folder name."},
        {"mirror not approved", "mirror", clones, "Copy", {}, false,
         "Mirror requires explicit approval to remove extraneous visible files."},
        {"nothing selected", "selective", clones, "Copy", {}, false,
         "Selective clone requires at least one project path."},
        {"only blank selections", "Selective", clones, "Copy", {"", "  ", "./"}, false,
         "Selective clone requires at least one project path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CloneOptions options;
        options.mode = c.mode;
        options.selected_paths = c.selected;
        options.delete_extraneous = c.approved;
        // Runs twice per case, once for the type of the error and once for its text. Whatever
        // either attempt left behind would show in the comparisons after the loop.
        const auto attempt = [&] { service.clone_with_options(project, c.parent, c.name, options, CloneCallbacks{}); };
        EXPECT_EQ(thrown_by(attempt), Thrown::unsafe);
        EXPECT_EQ(failure(attempt), c.message);
    }
    EXPECT_EQ(operation_count(), operations);
    EXPECT_EQ(outside_databases(), before);
}

TEST_F(CloneAdvancedTest, AnUnchangedCloneIsVerifiedAndSkipped)
{
    const fs::path clone = fill_and_clone();
    // Without the second argument the tree takes in .tsvo as well, so the comparison after the run
    // also covers the clone's databases and would show a new recovery folder.
    const Tree before = tree_of(clone);
    const auto events_before = clone_events();

    std::optional<OperationRecord> while_running;
    CloneCallbacks callbacks;
    // Reads the history from inside the run, while the operation is still open. Later calls
    // overwrite earlier ones, and the optional stays empty if progress is not reported at all.
    callbacks.progress = [&](std::int64_t, std::int64_t, const QString&) { while_running = last_operation(); };
    const CloneReport report = run("Incremental", "Copy", {}, false, callbacks);

    EXPECT_EQ(report.mode, "incremental");
    EXPECT_EQ(report.destination, clone);
    EXPECT_EQ(report.total_files, 4);
    EXPECT_EQ(report.copied_files, 0);
    EXPECT_EQ(report.skipped_files, 4);
    EXPECT_EQ(report.verified_files, 4);
    EXPECT_EQ(report.failed_files, 0);
    EXPECT_EQ(report.bytes_copied, 0);
    EXPECT_EQ(tree_of(clone), before) << "nothing is rewritten and no recovery area is made";

    ASSERT_TRUE(while_running);
    EXPECT_EQ(while_running->kind, "clone_incremental");
    EXPECT_EQ(while_running->status, "running");
    EXPECT_EQ(while_running->summary, "Incremental clone to Copy");
    const OperationRecord operation = last_operation();
    EXPECT_EQ(operation.serial, report.operation_serial);
    EXPECT_EQ(operation.status, "completed");
    EXPECT_EQ(operation.summary, "Incremental clone: 0 copied, 4 skipped, 4 verified");
    // An item stands for a copied file, so a run that skips all four has none.
    EXPECT_TRUE(history->operation_items(project, operation.serial).empty());
    EXPECT_EQ(service.latest_report(project), report);

    auto expected_events = events_before;
    expected_events.push_back("INFO|Verified Clone Vexo|Advanced clone completed");
    EXPECT_EQ(clone_events(), expected_events);
    // The same report goes to two places, the clone_runs row and the context of the completion
    // event. Comparing the parsed objects keeps the two from drifting apart.
    const JsonObject stored = JsonObject::parse(text("history.db", "SELECT report_json FROM clone_runs WHERE "
                                                                   "operation_serial = ?",
                                                     {report.operation_serial}));
    EXPECT_EQ(events_of_clone().back().context, stored);
    EXPECT_EQ(stored["operation_serial"], report.operation_serial.toStdString());
    EXPECT_EQ(stored["skipped"], 4);
    EXPECT_EQ(stored.size(), 11u);
}

TEST_F(CloneAdvancedTest, ChangedAndTamperedFilesAreReplacedAndTheOldOnesKept)
{
    const fs::path clone = fill_and_clone();
    // One change on each side: the project's file is edited, and the clone's file is altered while
    // the project's stays as it was. Finding both means looking at the clone's files, not just at
    // what changed in the project.
    write("A/one.txt", "first take, graded");
    write_file(clone / "B/three.txt", "tampered");

    const CloneReport report = run("incremental", "Copy");
    EXPECT_EQ(report.copied_files, 2);
    EXPECT_EQ(report.skipped_files, 2);
    EXPECT_EQ(report.verified_files, 4);
    // Counts what was written, not what was replaced: "first take, graded" has 18 bytes and
    // "three" has 5, while the files they replace had 10 and 8.
    EXPECT_EQ(report.bytes_copied, 18 + 5);

    EXPECT_EQ(read_all(clone / "A/one.txt"), "first take, graded");
    EXPECT_EQ(read_all(clone / "B/three.txt"), "three");
    EXPECT_EQ(mtime_ns(clone / "A/one.txt"), mtime_ns(root() / "A/one.txt"));
    const fs::path kept = recovery(clone, report.operation_serial);
    EXPECT_EQ(tree_of(kept), (Tree{{"A", "<folder>"},
                                   {"A/one.txt", "first take"},
                                   {"B", "<folder>"},
                                   {"B/three.txt", "tampered"}}));
    // Six entries are the four files and the folders A and B, as the second argument leaves .tsvo
    // out. A hidden partial file beside a copied one would make it seven.
    EXPECT_EQ(tree_of(clone, true).size(), 6u) << "no partial copy is left";

    const auto items = history->operation_items(project, report.operation_serial);
    // The loop indexes expected by the position in items, so the size has to be settled first.
    ASSERT_EQ(items.size(), 2u);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"A/one.txt", 18}, {"B/three.txt", 5}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        const QString relative = QString::fromStdString(expected[i].first);
        EXPECT_EQ(items[i].source, relative);
        EXPECT_EQ(items[i].target, relative);
        EXPECT_EQ(items[i].size, expected[i].second);
        // The checksum is that of the new content: for B/three.txt it belongs to "three" and not
        // to the tampered text that was moved aside.
        EXPECT_EQ(items[i].checksum, QString::fromStdString(sha256_file(root() / expected[i].first)));
        EXPECT_EQ(items[i].metadata, (JsonObject{{"clone_mode", "incremental"}}));
        EXPECT_EQ(items[i].status, "completed");
    }
    EXPECT_EQ(last_operation().summary, "Incremental clone: 2 copied, 2 skipped, 4 verified");

    // Run again: everything now matches.
    const CloneReport again = run("incremental", "Copy");
    EXPECT_EQ(again.copied_files, 0);
    EXPECT_EQ(again.skipped_files, 4);
}

TEST_F(CloneAdvancedTest, FilesRunInComponentOrderAndSelectionsTakeWholeComponents)
{
    // Each file holds its own path, so a file copied to the wrong place shows in the tree
    // comparison.
    for (const char* relative : {"A/x", "A/z", "A/sub/w", "A-b", "AB/y"}) {
        write(relative, relative);
    }
    struct Case {
        const char* label;
        QString mode;
        QStringList selected;
        std::vector<std::string> files;
    };
    // Paths are ordered component by component: A comes before A-b because it is the shorter name.
    // Sorting whole strings would put A-b first, since '-' is a lower character than '/'. The same
    // rule keeps the selection A from taking in A-b or AB/y. A/s is merely the start of the name
    // A/sub, so it matches no file, and the run still completes with zero files instead of being
    // refused.
    const std::vector<Case> cases = {
        {"everything", "incremental", {}, {"A/sub/w", "A/x", "A/z", "A-b", "AB/y"}},
        {"a folder", "selective", {"A"}, {"A/sub/w", "A/x", "A/z"}},
        {"a folder written loosely", "selective", {" ./A/ "}, {"A/sub/w", "A/x", "A/z"}},
        {"a longer sibling", "selective", {"AB"}, {"AB/y"}},
        {"a file and a sibling file", "selective", {"A/x", "A-b"}, {"A/x", "A-b"}},
        {"a nested folder", "selective", {"A/sub"}, {"A/sub/w"}},
        {"the project", "selective", {"."}, {"A/sub/w", "A/x", "A/z", "A-b", "AB/y"}},
        {"a path in no folder", "selective", {"A/s"}, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = "Plain " + QString::number(++index);
        // A new empty folder for each case makes the copied count equal the total; in a folder
        // used before, matching files would be skipped.
        const fs::path folder = made_folder(clones / name.toStdString());
        progress_paths.clear();
        const CloneReport report = run(c.mode, name, c.selected, false, recording());
        EXPECT_EQ(progress_paths, c.files);
        EXPECT_EQ(report.total_files, static_cast<std::int64_t>(c.files.size()));
        EXPECT_EQ(report.copied_files, static_cast<std::int64_t>(c.files.size()));
        Tree expected;
        for (const std::string& file : c.files) {
            expected[file] = file;
        }
        Tree copied = tree_of(folder, true);
        // Folder entries are dropped because expected is built from the list of files alone.
        std::erase_if(copied, [](const auto& entry) { return entry.second == "<folder>"; });
        EXPECT_EQ(copied, expected);
        std::vector<std::string> items;
        for (const OperationItem& item : history->operation_items(project, report.operation_serial)) {
            items.push_back(item.source.toStdString());
            EXPECT_EQ(item.metadata, (JsonObject{{"clone_mode", c.mode.toStdString()}}));
        }
        EXPECT_EQ(items, c.files);
        EXPECT_EQ(last_operation().kind, "clone_" + c.mode);
    }
}

TEST_F(CloneAdvancedTest, MirrorMovesExtraneousEntriesAsideWithoutFollowingLinks)
{
    const fs::path clone = fill_and_clone();
    const TempDir outside;
    write_file(outside / "target.txt", "outside content");
    // None of the entries added here are in the project: a file in a folder of its own, a link
    // among real files, a link to a folder, and a "._" file. The last is the one that must stay.
    write_file(clone / "old/stale.txt", "stale");
    fs::create_symlink(outside / "target.txt", clone / "A/stale-link");
    fs::create_directory_symlink(outside.path(), clone / "folder-link");
    write_file(clone / "A/._one.txt", "resource fork");
    const Tree databases_before = tree_of(clone / ".tsvo");

    const CloneReport report = run("mirror", "Copy", {}, true);
    EXPECT_EQ(report.mode, "mirror");
    EXPECT_EQ(report.copied_files, 0);
    EXPECT_EQ(report.skipped_files, 4);

    // Extraneous entries go below mirror-extraneous, apart from replaced files, which lie directly
    // in the serial's folder. Links are moved as links: the tree shows their targets as text, and
    // the folder behind folder-link is neither emptied nor copied.
    const fs::path kept = recovery(clone, report.operation_serial) / "mirror-extraneous";
    EXPECT_EQ(tree_of(kept), (Tree{{"old", "<folder>"},
                                   {"old/stale.txt", "stale"},
                                   {"A", "<folder>"},
                                   {"A/stale-link", "-> " + (outside / "target.txt").string()},
                                   {"folder-link", "-> " + outside.path().string()}}));
    EXPECT_EQ(tree_of(outside.path()), (Tree{{"target.txt", "outside content"}}));
    // The folder old stays behind empty: its file was moved, and a folder of the same name was
    // made for it in the recovery area.
    EXPECT_EQ(tree_of(clone, true), (Tree{{"A", "<folder>"},
                                          {"A/one.txt", "first take"},
                                          {"A/two.txt", "second camera"},
                                          {"A/._one.txt", "resource fork"},
                                          {"B", "<folder>"},
                                          {"B/three.txt", "three"},
                                          {"old", "<folder>"},
                                          {"top.txt", "top"}}));
    Tree databases_after = tree_of(clone / ".tsvo");
    // The recovery area lies inside .tsvo and is new since the first snapshot. With its entries
    // taken out the databases must be as before, so a mirror does not treat .tsvo as extraneous.
    std::erase_if(databases_after, [](const auto& entry) { return entry.first.starts_with("clone-recovery"); });
    EXPECT_EQ(databases_after, databases_before);
    EXPECT_EQ(last_operation().kind, "clone_mirror");
    EXPECT_EQ(last_operation().summary, "Mirror clone: 0 copied, 4 skipped, 4 verified");
}

TEST_F(CloneAdvancedTest, ALinkInTheCloneIsMovedAsideNotFollowed)
{
    const fs::path clone = fill_and_clone();
    const TempDir outside;
    // The file behind the link even holds what the project has.
    write_file(outside / "one.txt", "first take");
    write_file(outside / "folder/three.txt", "other");
    const Tree outside_before = tree_of(outside.path());
    // create_symlink fails on a name that is taken, so the real entries have to go first.
    fs::remove(clone / "A/one.txt");
    fs::create_symlink(outside / "one.txt", clone / "A/one.txt");
    fs::remove_all(clone / "B");
    fs::create_directory_symlink(outside / "folder", clone / "B");

    const CloneReport report = run("incremental", "Copy");
    // Both files count as copied, A/one.txt too, although the text behind its link equals the
    // project's. Matching content is not enough for a skip when the entry itself is a link.
    EXPECT_EQ(report.copied_files, 2);
    EXPECT_EQ(report.skipped_files, 2);
    EXPECT_EQ(tree_of(outside.path()), outside_before) << "nothing is written through a link";
    EXPECT_EQ(tree_of(clone, true), (Tree{{"A", "<folder>"},
                                          {"A/one.txt", "first take"},
                                          {"A/two.txt", "second camera"},
                                          {"B", "<folder>"},
                                          {"B/three.txt", "three"},
                                          {"top.txt", "top"}}));
    // B is moved as one link, so no B/three.txt is listed under it; the file with "other" stays in
    // the outside folder.
    EXPECT_EQ(tree_of(recovery(clone, report.operation_serial)),
              (Tree{{"A", "<folder>"},
                    {"A/one.txt", "-> " + (outside / "one.txt").string()},
                    {"B", "-> " + (outside / "folder").string()}}));
}

TEST_F(CloneAdvancedTest, ARecoveryAreaBehindALinkIsRefused)
{
    const fs::path clone = fill_and_clone();
    const TempDir outside;
    fs::create_directory_symlink(outside.path(), clone / ".tsvo/clone-recovery");
    // The edit forces a replacement. An unchanged clone moves nothing aside and so would have no
    // use for the recovery area.
    write("A/one.txt", "first take, graded");
    const Tree before = tree_of(clone);

    const std::string error = failure([&] { run("incremental", "Copy"); });
    EXPECT_TRUE(contains(error, "Not a directory")) << error;
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(tree_of(clone), before) << "the previous file stays and no partial copy is left";
    // The link is met during the run, after the operation has begun, so there is a failed record,
    // unlike the refusals at the start, which leave none.
    EXPECT_EQ(last_operation().status, "failed");
}

// A link standing where the clone needs a folder is not looked through
// even when what lies behind it holds the project's content: the file is
// taken for missing, the link moved aside and the file copied.
TEST_F(CloneAdvancedTest, AFolderLinkToMatchingContentIsNotTakenForTheFolder)
{
    fill_and_clone();
    // The mode also serves as the clone's name, which gives each pass a clone of its own.
    for (const QString mode : {"incremental", "mirror"}) {
        SCOPED_TRACE(mode.toStdString());
        const fs::path clone = copy_clone(mode);
        const TempDir outside;
        write_file(outside / "folder/three.txt", "three");
        fs::remove_all(clone / "B");
        fs::create_directory_symlink(outside / "folder", clone / "B");

        const CloneReport report = run(mode, mode, {}, true);
        EXPECT_EQ(report.copied_files, 1);
        EXPECT_EQ(report.skipped_files, 3);
        // symlink_status looks at the entry itself; status would follow a link and report a folder
        // even if the link were still in place.
        EXPECT_EQ(fs::symlink_status(clone / "B").type(), fs::file_type::directory);
        EXPECT_EQ(read_all(clone / "B/three.txt"), "three");
        // In mirror mode too the link lies directly in the serial's folder and not below
        // mirror-extraneous: it stood where a project folder belongs, so it counts as replaced.
        EXPECT_EQ(tree_of(recovery(clone, report.operation_serial)),
                  (Tree{{"B", "-> " + (outside / "folder").string()}}));
        EXPECT_EQ(tree_of(outside.path()), (Tree{{"folder", "<folder>"}, {"folder/three.txt", "three"}}));
    }
}

TEST_F(CloneAdvancedTest, MirrorLeavesDotUnderscoreFilesButTakesOutWhatDotUnderscoreFoldersHold)
{
    // "._" files are never compared, wherever they are; a "._" folder is
    // entered like any other, and since the project's own "._" folders are
    // never cloned, what a clone holds there is extraneous (and kept).
    write("._meta/x.txt", "finder data");
    const fs::path clone = fill_and_clone();
    // The copy clone leaves out the project's ._meta, so the clone has to be given this file by
    // hand.
    write_file(clone / "._meta/x.txt", "finder data");
    write_file(clone / "A/._one.txt", "resource fork");

    const CloneReport report = run("mirror", "Copy", {}, true);
    EXPECT_EQ(read_all(clone / "A/._one.txt"), "resource fork");
    EXPECT_FALSE(fs::exists(clone / "._meta/x.txt"));
    EXPECT_EQ(read_all(recovery(clone, report.operation_serial) / "mirror-extraneous/._meta/x.txt"), "finder data");
}

// Names up to 255 bytes are cloned in every mode, although the hidden
// partial and staging names add 51 bytes to them.
TEST_F(CloneAdvancedTest, LongNamesAreClonedInEveryMode)
{
    // 220 + 51 = 271 bytes, more than the 255 allowed, so a hidden name cannot simply be the full
    // name with something added.
    const std::string long_name(220, 'n');
    write("A/" + long_name, "long");
    write("B/three.txt", "three");
    const fs::path clone = copy_clone("Copy");
    EXPECT_EQ(read_all(clone / "A" / long_name), "long");

    write("A/" + long_name, "long, graded");
    // failure() gives this text when nothing was thrown, so a mismatch prints the real error. The
    // edit before it makes the run replace a file, which also takes the long name through the
    // recovery step.
    EXPECT_EQ(failure([&] { run("incremental", "Copy"); }), "(no failure)");
    EXPECT_EQ(read_all(clone / "A" / long_name), "long, graded");

    made_folder(clones / "Plain");
    EXPECT_EQ(failure([&] { run("selective", "Plain", {"A"}); }), "(no failure)");
    EXPECT_EQ(read_all(clones / "Plain/A" / long_name), "long, graded");

    const QString long_clone = QString::fromStdString(std::string(220, 'c'));
    EXPECT_EQ(failure([&] { copy_clone(long_clone); }), "(no failure)");
    EXPECT_EQ(read_all(clones / long_clone.toStdString() / "B/three.txt"), "three");
}

TEST_F(CloneAdvancedTest, ACancelledRunKeepsTheFilesAlreadyDone)
{
    write("A/one.txt", "one");
    write("A/two.txt", "two");
    write("B/three.txt", "three");
    const fs::path folder = made_folder(clones / "Plain");
    CloneCallbacks callbacks = recording();
    // True from the second reported file on. The third file is not begun, which is why the tree
    // below has no folder B.
    callbacks.cancel = [&] { return progress_paths.size() >= 2; };

    EXPECT_EQ(failure([&] { run("incremental", "Plain", {}, false, callbacks); }), "Clone cancelled by operator.");
    EXPECT_EQ(tree_of(folder), (Tree{{"A", "<folder>"}, {"A/one.txt", "one"}, {"A/two.txt", "two"}}));
    const OperationRecord operation = last_operation();
    EXPECT_EQ(operation.kind, "clone_incremental");
    EXPECT_EQ(operation.status, "cancelled");
    EXPECT_EQ(operation.error_message, "Clone cancelled by operator.");
    // Items are there although the run did not finish, so they cannot be left to a step at its
    // successful end.
    EXPECT_EQ(history->operation_items(project, operation.serial).size(), 2u);
    EXPECT_FALSE(service.latest_report(project));
    EXPECT_EQ(report_rows(), 0);

    // The next run picks up where the cancelled one stopped.
    progress_paths.clear();
    const CloneReport report = run("incremental", "Plain");
    EXPECT_EQ(report.copied_files, 1);
    EXPECT_EQ(report.skipped_files, 2);
}

TEST_F(CloneAdvancedTest, TheLatestReportIsTheLastOneWritten)
{
    write("A/one.txt", "one");
    write("B/two.txt", "two");
    EXPECT_FALSE(service.latest_report(project));

    const CloneReport copied = run("copy", "Copy");
    // An optional without a value is unequal to any report, so this also checks that there is one.
    EXPECT_EQ(service.latest_report(project), copied);
    write("A/one.txt", "one, again");
    const CloneReport incremental = run("incremental", "Copy");
    EXPECT_EQ(incremental.copied_files, 1);
    EXPECT_EQ(service.latest_report(project), incremental);
    const CloneReport selective = run("selective", "Copy", {"B"});
    EXPECT_EQ(selective.total_files, 1);
    EXPECT_EQ(service.latest_report(project), selective);
    const CloneReport mirror = run("mirror", "Copy", {}, true);
    EXPECT_EQ(service.latest_report(project), mirror);
    // Four runs give four rows: reports are added, not replaced, and the latest is picked from
    // among them.
    EXPECT_EQ(report_rows(), 4);
    // Shows that comparing reports tells runs apart; if they all compared equal, the checks above
    // would prove nothing.
    for (const CloneReport* report : {&copied, &incremental, &selective}) {
        EXPECT_NE(*report, mirror);
    }
}

} // namespace
} // namespace tsvo
