/*
 * Tests the clone and clone-report commands by what they print, what they leave on disk and which
 * operations they record in the source project's history.db. The fixture builds a project with
 * three files and an empty folder for clones, and the tests then compare folder layouts, file
 * contents and history rows before and after a run. Runs go through run_cli inside the test
 * process, except for the write failure test, which starts tsvo as a child process because its
 * file size limit applies to a whole process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QProcess>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "database/project_database_foundation.hpp"
#include "support/file_layout.hpp"
#include "support/temp_dir.hpp"
#include "support/tsvo_process.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::layout_of;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// A staging folder is named with a dot, the clone's name, this marker and 32 hex digits, as in
// ".Copy.tessivar-cloning-0123...". The spelling must match the one tsvo uses, or the leftover
// made below would not be recognised.
const std::string STAGING_MARKER = ".tessivar-cloning-";

// Every entry below `root` ("/"-separated, folders ending in "/"), the
// inside of any .tsvo folder left out: what a refused run must not change.
std::set<std::string> entries_of(const fs::path& root)
{
    std::set<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status looks at a link itself, so a link to a folder is listed without "/". That
        // fits the walk, which does not follow such links.
        const bool folder = it->symlink_status().type() == fs::file_type::directory;
        entries.insert(it->path().lexically_relative(root).generic_string() + (folder ? "/" : ""));
        // The folder itself is still listed as ".tsvo/", so one that appears or vanishes is
        // noticed. The call affects only the next step of the iterator and so has to come before
        // ++it.
        if (folder && it->path().filename() == ".tsvo") {
            it.disable_recursion_pending();
        }
    }
    return entries;
}

// A project "Source" with a few files and an empty folder "Clones" beside
// it, in one temporary folder.
class CloneCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The totals of 3 in the tests count the files written here; a file added to the fixture
        // changes them.
        fs::create_directories(source());
        fs::create_directories(clones());
        project = foundation.create(source(), "Night Shoot");
        write_file(source() / "A/clip.mov", "frames of a clip");
        write_file(source() / "A/B/take.wav", "a take");
        write_file(source() / "notes.txt", "call sheet");
    }

    fs::path source() const { return dir / "Source"; }
    fs::path clones() const { return dir / "Clones"; }

    Result clone(const QStringList& arguments) const
    {
        return run_cli(QStringList{"clone", text(source())} + arguments);
    }
    Result report(const QStringList& options = {}) const
    {
        return run_cli(QStringList{"clone-report", text(source())} + options);
    }

    // Reads the source project's database directly, so the tests can also see failed operations
    // and do not depend on what clone-report prints.
    std::vector<db::Row> history(const std::string& sql) const
    {
        return foundation.connect(project, "history.db", [&](db::Connection& c) { return c.query(sql); });
    }
    // count(*) returns one row even for an empty table, so [0][0] exists before the first clone.
    std::int64_t operations() const { return history("SELECT count(*) FROM operations")[0][0].as_int(); }

    // Declared first and so destroyed last: the folder outlives the foundation and the project
    // that refer to it.
    TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
};

TEST_F(CloneCliTest, RefusalsRecordAndCreateNothing)
{
    // A real clone is needed so that the mirror and selective cases get past the check for an
    // existing clone and reach their own refusal. It also puts one operation in the history, which
    // the refused runs must not add to.
    const Result made = clone({text(clones() / "Existing")});
    ASSERT_EQ(made.status, 0) << made.err;
    write_file(dir / "Elsewhere/keep.txt", "not a project");

    const QString parent = text(clones());
    const QString existing = text(clones() / "Existing");
    const std::string bad_name = "Enter a valid clone folder name.\n";
    const std::string exists = "The clone destination already exists.\n";
    struct Refusal {
        std::string what;
        QStringList arguments;
        std::string message;
    };
    // Some cases also fix the order of the checks. The project itself is reported as an existing
    // destination, not as one inside the source, and "../x" is refused for its name before the
    // missing clone is noticed. The folder holding the project does exist, so that run gets as far
    // as the containment check. A --select of blanks counts as no selection.
    const std::vector<Refusal> cases = {
        {"an empty name", {parent, "--name", ""}, bad_name},
        {"a blank name", {parent, "--name", "   "}, bad_name},
        {"the name \".\"", {parent, "--name", "."}, bad_name},
        {"a name with a separator", {parent, "--name", "a/b"}, bad_name},
        {"a missing parent", {text(dir / "Missing/Copy")}, "Choose an existing destination folder.\n"},
        {"an existing clone", {existing}, exists},
        {"an existing folder that is no clone", {text(dir / "Elsewhere")}, exists},
        {"the project itself", {text(source())}, exists},
        {"a folder inside the project", {text(source() / "A/Copy")},
         "A clone destination cannot be inside its source project.\n"},
        {"an advanced run to \"../x\"", {parent, "--name", "../x", "--mode", "incremental"}, bad_name},
        {"an unknown mode", {text(clones() / "Copy"), "--mode", "teleport"},
         "Clone mode must be Copy, Mirror, Incremental, or Selective.\n"},
        {"a mirror without approval", {existing, "--mode", "mirror"},
         "Mirror requires explicit approval to remove extraneous visible files.\n"},
        {"a selective run without a selection", {existing, "--mode", "selective", "--select", " "},
         "Selective clone requires at least one project path.\n"},
        {"an incremental run to a missing clone", {text(clones() / "Copy"), "--mode", "incremental"},
         "Incremental, Mirror, and Selective modes require an existing clone folder.\n"},
        {"an advanced run to a folder holding the project", {text(dir.path()), "--mode", "incremental"},
         "A clone folder cannot contain its source project.\n"},
    };
    for (const auto& [what, arguments, message] : cases) {
        SCOPED_TRACE(what);
        // Taken anew for each case, so a change is blamed on the run that made it. It covers the
        // whole temporary folder, so a "Missing" parent created on the way would show up too.
        const std::set<std::string> before = entries_of(dir.path());
        const std::int64_t recorded = operations();
        const Result refused = clone(arguments);
        EXPECT_EQ(refused.status, EXIT_REFUSED) << refused.out;
        EXPECT_EQ(refused.err, message);
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        EXPECT_EQ(entries_of(dir.path()), before);
        // A refused run is not recorded at all, unlike one that fails while copying, which leaves
        // a row with status "failed".
        EXPECT_EQ(operations(), recorded);
    }
}

TEST_F(CloneCliTest, ACopyIsReportedAndAnIncrementalRerunCopiesNothing)
{
    // Having no clone yet is not an error: both forms exit with 0, and the JSON form prints null
    // so that its output still parses.
    const Result none = report();
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "No clone recorded.\n");
    const Result none_json = report({"--json"});
    EXPECT_EQ(none_json.status, 0) << none_json.err;
    EXPECT_EQ(none_json.out, "null\n");

    const fs::path copy = clones() / "Copy";
    const Result made = clone({text(copy)});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("copied_files: 3\n"), std::string::npos) << made.out;
    EXPECT_EQ(layout_of(copy), layout_of(source()));
    // The clone holds the same files but is a project of its own, with its own id.
    EXPECT_NE(foundation.open(copy).project_id, project.project_id);

    // The report of the latest run, as the run printed it.
    const Result latest = report();
    EXPECT_EQ(latest.status, 0) << latest.err;
    // The whole text must match, duration and transfer rate included, so the report has to print
    // recorded values and not work them out again.
    EXPECT_EQ(latest.out, made.out);
    const auto recorded = nlohmann::ordered_json::parse(report({"--json"}).out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : recorded.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"operation_serial", "mode", "destination", "total_files",
                                              "copied_files", "skipped_files", "failed_files", "verified_files",
                                              "bytes_copied", "duration_seconds", "transfer_bytes_per_second"}));
    EXPECT_EQ(recorded["destination"], copy.string());
    EXPECT_EQ(recorded["total_files"], 3);

    // The mode is accepted in any case. Nothing changed since the copy, so all 3 files are counted
    // and 0 are copied.
    const Result again = clone({text(copy), "--mode", "Incremental", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto rerun = nlohmann::ordered_json::parse(again.out);
    EXPECT_EQ(rerun["copied_files"], 0);
    EXPECT_EQ(rerun["total_files"], 3);
    // A run that copies nothing is still an operation with its own serial, and it becomes the one
    // clone-report shows.
    EXPECT_NE(rerun["operation_serial"], recorded["operation_serial"]);
    EXPECT_EQ(nlohmann::ordered_json::parse(report({"--json"}).out), rerun);
}

// DEST is the clone folder, byte for byte and with or without a trailing
// separator; with --name it is the folder the clone goes in.
TEST_F(CloneCliTest, TheDestinationNamesTheClone)
{
    // The last name holds the bytes e9 and ff, which are not valid UTF-8 there. They must survive
    // the trip through QString and back, or the clone would land in a folder with another name.
    const std::vector<std::pair<QStringList, fs::path>> cases = {
        {{text(clones() / "Copy") + "/"}, clones() / "Copy"},
        {{text(clones()), "--name", "Night Shoot Backup"}, clones() / "Night Shoot Backup"},
        {{text(clones() / "Caf\xe9 \xff")}, clones() / "Caf\xe9 \xff"},
    };
    for (const auto& [arguments, folder] : cases) {
        SCOPED_TRACE(folder.string());
        const Result made = clone(arguments);
        ASSERT_EQ(made.status, 0) << made.err;
        // The report keeps its destination as text: only UTF-8 reads back whole.
        if (is_valid_utf8(folder.string())) {
            // The newline in front ties the match to the start of a line, and the one behind rules
            // out a longer path, such as one that kept the trailing separator.
            EXPECT_NE(made.out.find("\ndestination: " + folder.string() + "\n"), std::string::npos) << made.out;
        }
        EXPECT_EQ(layout_of(folder), layout_of(source()));
    }
}

// A selective run takes only the --select paths; a mirror approved with
// --delete-extraneous also takes out what the source no longer has.
TEST_F(CloneCliTest, AdvancedRunsTakeTheirOptions)
{
    const fs::path copy = clones() / "Copy";
    ASSERT_EQ(clone({text(copy)}).status, 0);
    // Two source files change after the clone, one to be selected and one to be left out, so that
    // a selective run which copied everything would be caught.
    write_file(source() / "A/clip.mov", "frames of a longer clip");
    write_file(source() / "notes.txt", "new call sheet");
    write_file(copy / "extra.txt", "only in the clone");

    const Result selective =
        clone({text(copy), "--mode", "selective", "--select", "A/B/", "--select", "./A/clip.mov", "--verify=",
               "--json"});
    ASSERT_EQ(selective.status, 0) << selective.err;
    const auto picked = nlohmann::ordered_json::parse(selective.out);
    EXPECT_EQ(picked["mode"], "selective");
    // The selection covers A/B/take.wav and A/clip.mov, hence 2 files in total. Only the clip
    // differs from the clone's copy, hence 1 copied.
    EXPECT_EQ(picked["total_files"], 2);
    EXPECT_EQ(picked["copied_files"], 1);
    EXPECT_EQ(tsvo::testing::read_all(copy / "A/clip.mov"), "frames of a longer clip");
    EXPECT_EQ(tsvo::testing::read_all(copy / "notes.txt"), "call sheet");

    const Result mirror =
        clone({text(copy), "--mode", "MIRROR", "--delete-extraneous", "--verify", "size, checksum", "--json"});
    ASSERT_EQ(mirror.status, 0) << mirror.err;
    const auto mirrored = nlohmann::ordered_json::parse(mirror.out);
    EXPECT_EQ(mirrored["mode"], "mirror");
    // The selective run already brought the clip up to date, so only notes.txt is left to copy.
    // That extra.txt is gone shows in the equal layouts below.
    EXPECT_EQ(mirrored["copied_files"], 1);
    EXPECT_EQ(layout_of(copy), layout_of(source()));
}

TEST_F(CloneCliTest, BadUsageExitsWithTwo)
{
    // In order: no destination, an unknown option, an option without its value, a misspelt check,
    // no folder, and one folder too many. The misspelt check must be an error, since ignoring it
    // would leave the clone less verified than the user asked for.
    const std::vector<QStringList> cases = {
        {"clone", text(source())},
        {"clone", text(source()), text(clones() / "Copy"), "--bogus"},
        {"clone", text(source()), text(clones() / "Copy"), "--mode"},
        {"clone", text(source()), text(clones() / "Copy"), "--verify", "size,chekcsum"},
        {"clone-report"},
        {"clone-report", text(source()), text(clones())},
    };
    for (const auto& arguments : cases) {
        const Result result = run_cli(arguments);
        EXPECT_EQ(result.status, EXIT_USAGE) << arguments.join(' ').toStdString();
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty());
    }
    // Three of the cases name a usable destination, so an empty folder and an empty history show
    // that the command line is judged before any work begins.
    EXPECT_TRUE(fs::is_empty(clones()));
    EXPECT_EQ(operations(), 0);
}

TEST_F(CloneCliTest, AStagingFolderLeftBehindIsNamedAndKept)
{
    // The clone's name between the dot and the marker ties a leftover to its destination: this one
    // belongs to "Copy", the other below to "Other".
    const fs::path leftover = clones() / (".Copy" + STAGING_MARKER + "0123456789abcdef0123456789abcdef");
    write_file(leftover / "notes.txt", "half");
    const fs::path other = clones() / (".Other" + STAGING_MARKER + "0123456789abcdef0123456789abcdef");
    fs::create_directories(other);

    const Result made = clone({text(clones() / "Copy")});
    ASSERT_EQ(made.status, 0) << made.err;
    // The notice goes to standard error although the run succeeds. The exact comparison also
    // proves that the leftover of "Other" is not mentioned.
    EXPECT_EQ(made.err, "An interrupted clone left " + leftover.string() + "; it is not a clone and can be deleted.\n");
    EXPECT_EQ(tsvo::testing::read_all(leftover / "notes.txt"), "half");
    EXPECT_TRUE(fs::is_directory(other));
    EXPECT_EQ(layout_of(clones() / "Copy"), layout_of(source()));

    // Only copy mode makes staging folders, so only it names them.
    const Result update = clone({text(clones() / "Copy"), "--mode", "incremental"});
    ASSERT_EQ(update.status, 0) << update.err;
    EXPECT_TRUE(update.err.empty()) << update.err;
}

// A tsvo that may not write files larger than 1 MiB: a copy of a larger
// file fails with EFBIG in the middle of the run.
TEST_F(CloneCliTest, AWriteFailureLeavesNoCloneAndAFailedOperation)
{
    // 3 << 20 is 3 MiB, three times the limit set below, while the fixture's other files stay far
    // under it.
    write_file(source() / "A/large.mov", std::string(3 << 20, 'x'));
    TempDir state;
    QProcess process;
    // The modifier runs in the child between fork and exec, so the limit never touches the test
    // process; code in it must be async-signal-safe. By default SIGXFSZ would kill the child at
    // the limit. Ignored, which carries over exec, it lets the write fail with EFBIG so that tsvo
    // can handle the error.
    process.setChildProcessModifier([] {
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    // The child does not get the state folder of run_cli, so --data-root gives it a temporary one.
    process.start(tsvo::testing::tsvo_program(),
                  {"clone", text(source()), text(clones() / "Copy"), "--data-root", text(state.path())});
    const tsvo::testing::Exit failed = tsvo::testing::finish(process);
    // Shows that tsvo ended by itself and was not killed by a signal, so its exit status means
    // something.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(failed.status, EXIT_REFUSED) << failed.out;
    EXPECT_NE(failed.err.find("File too large"), std::string::npos) << failed.err;
    EXPECT_TRUE(failed.out.empty()) << failed.out;
    EXPECT_TRUE(fs::is_empty(clones())) << "a clone or its staging folder is left";

    // This run had begun before it failed, so its operation stays in the history. The local name
    // hides the fixture's operations() from here on.
    const auto operations = history("SELECT kind, status, error_message FROM operations");
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0][0].as_string(), "clone");
    EXPECT_EQ(operations[0][1].as_string(), "failed");
    // The history keeps the same message the user saw, without the newline that ends it on
    // standard error.
    EXPECT_EQ(operations[0][2].as_string() + "\n", failed.err);
}

} // namespace
} // namespace tsvo::cli
