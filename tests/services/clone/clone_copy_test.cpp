/*
 * Checks copy mode, which builds a new clone in a hidden staging folder beside the destination and
 * gives it the final name once it is complete. The tests follow such a run from the refusals
 * before it starts, through counting, copying and the databases, to publication, the report and
 * the events. Callbacks are the way into a running clone: they take snapshots, cancel, or put
 * something in its path at a known moment. Tests of stopped and failed runs look for the same
 * outcome, an unchanged source, no staging folder and a closed operation. Two guard classes change
 * permissions or mounts for the length of a scope.
 */
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QUuid>

#include <cstring>

#include "clone_fixture.hpp"
#include "core/constants.hpp"
#include "core/errors.hpp"
#include "database/project_operation_lock.hpp"
#include "utilities/time.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using namespace tsvo::testing::clone_support;
using tsvo::testing::read_all;
using tsvo::testing::write_file;

// Nanoseconds since 1970, with all nine digits below the second in use, so a time cut to
// microseconds or whole seconds on its way into the clone would not compare equal.
constexpr std::int64_t STAMP = 1'600'000'000'123'456'789;
// A fixed pattern that starts 0, 7, 14 and repeats after 251 bytes. It contains zero bytes, the
// first at position 0, so code that handled the content as a C string would lose it.
const std::string TWO_BIN = [] {
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 % 251);
    }
    return bytes;
}();

std::set<std::string> seven_databases()
{
    return {DATABASE_FILENAMES.begin(), DATABASE_FILENAMES.end()};
}

// Whether a name is one of the hidden staging folders of a clone name.
bool is_staging_of(const std::string& name, const std::string& clone_name)
{
    // For the clone name Copy the prefix has 23 characters and a staging name 55, the last 32 of
    // them lower-case hexadecimal digits. The size test comes first, so the scan below covers
    // exactly those 32.
    const std::string prefix = "." + clone_name + ".tessivar-cloning-";
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 32) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Regular files below a folder, at any depth.
int files_below(const fs::path& folder)
{
    int count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // Asks for the type of the entry itself, so a link to a file is not counted. Files in
        // .tsvo are, and callers have to allow for them.
        if (it->symlink_status().type() == fs::file_type::regular) {
            ++count;
        }
    }
    return count;
}

// Whether a staging folder has been given its folders yet: empty while the
// project is counted, its folders made before the first file is copied.
bool copying_into(const fs::path& staging)
{
    std::error_code error;
    // The empty path means that no staging folder was found and reads as not copying yet. It has
    // to be tested first: is_empty() answers false for a path it cannot look at, which would turn
    // into true here.
    return !staging.empty() && !fs::is_empty(staging, error);
}

// Brings together a project with awkward content, a way to watch the staging folder while a clone
// runs, and a check shared by runs that stop early.
class CloneCopyTest : public tsvo::testing::CloneFixture {
protected:
    // Four visible files (3,013 bytes), two empty folders, and everything a
    // clone leaves out: a nested .tsvo, "._" files and folders, links to a
    // file and to a folder, a FIFO and a socket. Permissions and times to
    // the nanosecond differ from file to file.
    void fill_project()
    {
        // 10 + 3,000 + 0 + 3 bytes make up the total that the reports are checked against.
        write("A/one.txt", "first take");
        write("A/sub/two.bin", TWO_BIN);
        write("B/three.txt", "");
        write("top.txt", "top");
        fs::create_directories(root() / "A/empty");
        fs::create_directories(root() / "EMPTY");

        write("A/.tsvo/inner.db", "a nested project's data");
        write("._meta/x.txt", "finder data");
        write("A/._one.txt", "resource fork");
        // A relative target is resolved from the folder that holds the link, here the project
        // root, so both links lead to something real.
        fs::create_symlink("A/one.txt", root() / "link-file");
        fs::create_directory_symlink("A", root() / "link-folder");
        // A failed ASSERT leaves this helper, not the test that called it; the test goes on with a
        // partly filled project, already marked as failed.
        ASSERT_EQ(::mkfifo((root() / "B/fifo").c_str(), 0644), 0);
        make_socket(root() / "B/sock");

        // Set by chmod because modes given at creation are narrowed by the umask.
        ASSERT_EQ(::chmod((root() / "A/one.txt").c_str(), 0640), 0);
        ASSERT_EQ(::chmod((root() / "top.txt").c_str(), 0755), 0);
        ASSERT_EQ(::chmod((root() / "A/sub").c_str(), 0750), 0);
        ASSERT_EQ(::chmod((root() / "B").c_str(), 0711), 0);
        // Times are set last, since adding an entry to a folder changes the folder's own time. The
        // step is one day and 17 nanoseconds: A/one.txt gets STAMP, A/sub/two.bin gets STAMP +
        // 86,400,000,000,017, and so on, so no two of these entries share a time.
        std::int64_t stamp = STAMP;
        for (const char* relative : {"A/one.txt", "A/sub/two.bin", "B/three.txt", "top.txt", "A/sub", "A/empty",
                                     "A", "B", "EMPTY"}) {
            set_mtime(root() / relative, stamp);
            stamp += 86'400'000'000'017;
        }
    }

    // Leaves a socket file in the project: bind() creates the file, and closing the descriptor
    // does not remove it.
    static void make_socket(const fs::path& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that the terminating zero copied by strcpy fits as well.
        ASSERT_LT(path.string().size(), sizeof(address.sun_path));
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    // The single staging folder of a name in the clones folder, or "".
    fs::path staging_folder(const std::string& name) const
    {
        // Reads the folder afresh at each call, so callbacks can use it to follow a running clone.
        for (const std::string& entry : names_in(clones)) {
            if (is_staging_of(entry, name)) {
                return clones / entry;
            }
        }
        return {};
    }

    // What each run that is stopped or fails must leave: no clone, no
    // staging folder, the operation closed with the error, the source as
    // it was.
    void expect_rolled_back(const std::set<std::string>& clones_before, const std::string& error,
                            const QString& status, const std::map<std::string, std::string>& source_before)
    {
        // The source tree is compared without .tsvo, because closing the operation and logging the
        // event do change the databases in there. Call this straight after the run it concerns, as
        // it looks at the last operation.
        EXPECT_EQ(names_in(clones), clones_before);
        const OperationRecord operation = last_operation();
        EXPECT_EQ(operation.kind, "clone");
        EXPECT_EQ(operation.status, status);
        EXPECT_EQ(operation.error_message.value_or(""), QString::fromStdString(error));
        EXPECT_EQ(tree_of(root(), true), source_before);
    }
};

TEST_F(CloneCopyTest, RefusalsComeBeforeAnythingIsRecordedOrCreated)
{
    fs::create_directories(root() / "A");
    write_file(base / "file.txt", "not a folder");
    fs::create_directories(clones / "Taken");
    // A check that follows links would take this name for free, since the target is missing. The
    // refusal needs the link itself to be seen.
    fs::create_symlink(base / "nowhere", clones / "Dangling");
    fs::create_directory_symlink(root() / "A", base / "into-project");
    const std::map<std::string, std::string> before = outside_databases();

    const std::string invalid = "Enter a valid clone folder name.";
    const std::string no_parent = "Choose an existing destination folder.";
    const std::string exists = "The clone destination already exists.";
    const std::string inside = "A clone destination cannot be inside its source project.";
    struct Case {
        const char* label;
        fs::path parent;
        QString name;
        std::string message;
    };
    // Spaces around a name are cut before it is judged, so " .. " counts as ".." and "  Taken "
    // meets the existing folder. In the last case the parent's path lies outside the project but
    // its target inside.
    const std::vector<Case> cases = {
        {"empty name", clones, "", invalid},
        {"blank name", clones, "   ", invalid},
        {"dot", clones, ".", invalid},
        {"dot dot", clones, "..", invalid},
        {"dot dot with spaces", clones, " .. ", invalid},
        {"two components", clones, "a/b", invalid},
        {"missing parent", base / "missing", "Copy", no_parent},
        {"parent is a file", base / "file.txt", "Copy", no_parent},
        {"existing folder", clones, "Taken", exists},
        {"existing name after trimming", clones, "  Taken ", exists},
        {"dangling link", clones, "Dangling", exists},
        {"the project root", root(), "Copy", inside},
        {"a project folder", root() / "A", "Copy", inside},
        {"a link into the project", base / "into-project", "Copy", inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(thrown_by([&] { service.clone(project, c.parent, c.name, CloneCallbacks{}); }), Thrown::unsafe);
        EXPECT_EQ(failure([&] { service.clone(project, c.parent, c.name, CloneCallbacks{}); }), c.message);
    }
    EXPECT_EQ(operation_count(), 0);
    EXPECT_EQ(outside_databases(), before);
    // The lock file stays in .tsvo once a project has been locked, so its absence shows that no
    // attempt got that far.
    EXPECT_FALSE(fs::exists(project.vexo_root() / std::string(db::OPERATION_LOCK_FILENAME)))
        << "refused before the project was locked";
    EXPECT_TRUE(clone_events().empty());
}

TEST_F(CloneCopyTest, CopiesEveryVisibleFileAndFolderWithItsMetadata)
{
    fill_project();
    // Comes after the filling, because new entries in the root would change its time again. The
    // clone's root must carry this time too, although it gets a .tsvo of its own.
    set_mtime(root(), STAMP - 5);
    const fs::path clone = copy_clone("Copy");

    EXPECT_EQ(clone, clones / "Copy");
    EXPECT_EQ(names_in(clones), std::set<std::string>{"Copy"}) << "no staging folder stays behind";
    const std::map<std::string, std::string> expected = {
        {"A", "<folder>"},         {"A/one.txt", "first take"}, {"A/sub", "<folder>"}, {"A/sub/two.bin", TWO_BIN},
        {"A/empty", "<folder>"},   {"B", "<folder>"},           {"B/three.txt", ""},   {"EMPTY", "<folder>"},
        {"top.txt", "top"},
    };
    EXPECT_EQ(tree_of(clone, true), expected);
    // The empty string stands for the root folder itself on both sides.
    for (const std::string relative : {"", "A", "A/one.txt", "A/sub", "A/sub/two.bin", "A/empty", "B",
                                       "B/three.txt", "EMPTY", "top.txt"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(mode_of(clone / relative), mode_of(root() / relative));
        EXPECT_EQ(mtime_ns(clone / relative), mtime_ns(root() / relative));
    }
    // Fixed values beside the comparison: they would catch a run that altered the source along
    // with the clone.
    EXPECT_EQ(mode_of(clone / "A/one.txt"), 0640u);
    EXPECT_EQ(mtime_ns(clone / "A/one.txt"), STAMP);

    EXPECT_EQ(mode_of(clone / ".tsvo"), 0700u);
    EXPECT_EQ(names_in(clone / ".tsvo"), seven_databases()) << "the operation lock is not copied";
    EXPECT_TRUE(fs::exists(project.vexo_root() / std::string(db::OPERATION_LOCK_FILENAME)));
}

TEST_F(CloneCopyTest, TheCloneIsAPortableProjectOfItsOwn)
{
    write("A/one.txt", "first take");
    connect().connect(project, "project.db", [](db::Connection& c) {
        c.execute("INSERT INTO project_folders VALUES ('f1', '05_AUDIO/IMPORTS', 'Sound', NULL, 'then')");
    });
    connect().connect(project, "settings.db", [](db::Connection& c) {
        c.execute("INSERT INTO settings VALUES ('project', 'colour', '\"teal\"', 'then')");
    });
    const QString earlier = history->begin(project, "scan", "Earlier scan");
    history->add_item(project, earlier, "A/one.txt", QStringLiteral("A/one.txt"), 10);
    history->complete(project, earlier, "Earlier scan done");
    events->write(project, "INFO", "Scanner", "Scanned", JsonObject{{"files", 1}});

    // The source's databases as the clone finds them: its files are all
    // copied, its databases not yet.
    std::map<std::string, std::map<std::string, std::multiset<std::string>>> before;
    CloneCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString&) {
        // With a single file, progress comes once, after the copy and before the databases are
        // taken over. A call with current below total would record them too early, so it fails the
        // test.
        ASSERT_EQ(current, total);
        for (const std::string_view database : DATABASE_FILENAMES) {
            before[std::string(database)] = tables_of(project.vexo_root() / std::string(database));
        }
    };
    // Lower bound for the times in the new identity. They are compared as text further down, which
    // works as long as both use one format that sorts by time.
    const QString started = utc_now();
    const fs::path clone = service.clone(project, clones, "Copy", callbacks);
    const QString serial = last_operation().serial;

    // The identity is new; everything else is the source's data as it was
    // at that moment, the clone's own running operation included.
    const auto metadata = [](const fs::path& database) {
        std::map<std::string, std::string> values;
        db::with_connection(database, db::ConnectionSettings{}, [&](db::Connection& c) {
            for (const auto& row : c.query("SELECT key, value FROM metadata")) {
                values[row[0].as_string()] = row[1].as_string();
            }
        });
        return values;
    };
    // Read after the clone has finished, so the source's values also show that its own name was
    // left alone.
    const auto source_values = metadata(project.vexo_root() / "project.db");
    const auto clone_values = metadata(clone / ".tsvo/project.db");
    EXPECT_EQ(source_values.at("name"), "Night Shoot");
    EXPECT_EQ(clone_values.at("name"), "Copy");
    EXPECT_NE(clone_values.at("project_id"), source_values.at("project_id"));
    // fromString() gives a null UUID for text it cannot read, so this checks the form of the id
    // and not just that there is one.
    EXPECT_FALSE(QUuid::fromString(QString::fromStdString(clone_values.at("project_id"))).isNull());
    EXPECT_GE(clone_values.at("created_at"), started.toStdString());
    EXPECT_GE(clone_values.at("last_opened_at"), started.toStdString());
    EXPECT_EQ(clone_values.at("format_version"), source_values.at("format_version"));
    // The same number of keys: the new identity overwrites values and adds no entries.
    EXPECT_EQ(clone_values.size(), source_values.size());

    for (const std::string_view name : DATABASE_FILENAMES) {
        SCOPED_TRACE(std::string(name));
        auto expected = before[std::string(name)];
        auto cloned = tables_of(clone / ".tsvo" / std::string(name));
        // metadata differs by design and was checked key by key above, so it is left out on both
        // sides. The other tables must hold the same rows, in whatever order.
        if (name == "project.db") {
            expected.erase("metadata");
            cloned.erase("metadata");
        }
        EXPECT_EQ(cloned, expected);
    }
    // Guards against comparing nothing with nothing: operator[] gives an empty table for a name
    // that is missing, and two empty tables would match.
    EXPECT_FALSE(before["project.db"]["project_folders"].empty());
    EXPECT_FALSE(before["history.db"]["audit_trail"].empty());
    EXPECT_FALSE(before["logs.db"]["events"].empty());
    // The report row is written after the databases are copied, so the clone's history does not
    // contain it. For the same reason the clone's own operation stays at running there, while the
    // source's record goes on to completed.
    EXPECT_EQ(before["history.db"]["clone_runs"].size(), 0u);
    EXPECT_EQ(rows_of(clone / ".tsvo/history.db", "SELECT kind, status, summary FROM operations WHERE serial = ?",
                      {serial}),
              "clone|running|Clone project as Copy\n")
        << "the clone holds its own operation as it was when copied";

    const std::vector<ProjectEvent> clone_log = events_of_clone();
    ASSERT_FALSE(clone_log.empty());
    EXPECT_EQ(clone_log.front().context["clone_project_id"], clone_values.at("project_id"));

    // The published folder must open as a project by itself, under the new id and name.
    const Project opened = foundation.open(clone);
    EXPECT_EQ(opened.project_id.toStdString(), clone_values.at("project_id"));
    EXPECT_EQ(opened.name, "Copy");
}

TEST_F(CloneCopyTest, RecordsOneOperationAReportAndTwoEvents)
{
    fill_project();
    std::optional<OperationRecord> while_running;
    CloneCallbacks callbacks;
    // Sees the operation before it is closed. Its serial is compared afterwards, to show that this
    // same record is completed and no second one written.
    callbacks.progress = [&](std::int64_t, std::int64_t, const QString&) { while_running = last_operation(); };
    const fs::path clone = service.clone(project, clones, " Copy ", callbacks);
    EXPECT_EQ(clone, clones / "Copy") << "the name is trimmed";

    ASSERT_TRUE(while_running);
    EXPECT_EQ(while_running->kind, "clone");
    EXPECT_EQ(while_running->status, "running");
    EXPECT_EQ(while_running->summary, "Clone project as Copy");
    const OperationRecord operation = last_operation();
    EXPECT_EQ(operation.serial, while_running->serial);
    EXPECT_EQ(operation.status, "completed");
    EXPECT_EQ(operation.summary, "Cloned 4 files (3,013 bytes) to Copy");
    EXPECT_EQ(operation_count(), 1);
    // Copy mode records totals and no items, unlike the modes that update a clone, which list the
    // files they copy.
    EXPECT_TRUE(history->operation_items(project, operation.serial).empty());

    const std::string serial = operation.serial.toStdString();
    // The columns repeat the main values of the stored JSON. text() puts | between columns and
    // ends a row with a line break.
    EXPECT_EQ(text("history.db",
                   "SELECT operation_serial, mode, source, destination, total_files, copied_files, skipped_files, "
                   "failed_files, verified_files, bytes_copied FROM clone_runs"),
              serial + "|copy|" + root().string() + "|" + clone.string() + "|4|4|0|0|4|3013\n");
    // An ordered parse keeps the keys as they were stored, so the check below covers their
    // alphabetical order as well as their presence.
    const auto report = nlohmann::ordered_json::parse(text("history.db", "SELECT report_json FROM clone_runs"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"bytes", "copied", "destination", "duration_seconds", "failed", "mode",
                                              "operation_serial", "skipped", "total_files",
                                              "transfer_bytes_per_second", "verified"}));
    EXPECT_EQ(report["bytes"], 3013);
    EXPECT_EQ(report["copied"], 4);
    EXPECT_EQ(report["verified"], 4);
    EXPECT_EQ(report["total_files"], 4);
    EXPECT_EQ(report["skipped"], 0);
    EXPECT_EQ(report["failed"], 0);
    EXPECT_EQ(report["mode"], "copy");
    EXPECT_EQ(report["destination"], clone.string());
    EXPECT_EQ(report["operation_serial"], serial);
    // A very quick run may measure 0.0 seconds, but the rate must still come out above zero
    // because bytes were copied.
    EXPECT_GE(report["duration_seconds"].get<double>(), 0.0);
    EXPECT_GT(report["transfer_bytes_per_second"].get<double>(), 0.0);

    const std::optional<CloneReport> latest = service.latest_report(project);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->operation_serial, operation.serial);
    EXPECT_EQ(latest->destination, clone);
    EXPECT_EQ(latest->bytes_copied, 3013);

    const std::vector<ProjectEvent> log = events_of_clone();
    EXPECT_EQ(clone_events(), (std::vector<std::string>{"INFO|Clone Vexo|Project clone completed",
                                                        "INFO|Performance|Clone performance recorded"}));
    // Ends the test here if an event is missing, as the lines below index the list.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].context["files"], 4);
    EXPECT_EQ(log[0].context["bytes"], 3013);
    EXPECT_TRUE(log[0].context["clone_project_id"].is_string());
    EXPECT_TRUE(log[0].context["duration_seconds"].is_number());
    EXPECT_EQ(log[0].context.size(), 4u);
    EXPECT_EQ(log[1].context["operation"], serial);
    EXPECT_EQ(log[1].context["files"], 4);
    EXPECT_EQ(log[1].context["bytes"], 3013);
    EXPECT_TRUE(log[1].context["duration_seconds"].is_number());
    EXPECT_EQ(log[1].context.size(), 4u);
}

TEST_F(CloneCopyTest, ReportsProgressEveryFiftyFilesAndTheBytesAtTheEnd)
{
    std::uint64_t sum = 0;
    for (int i = 0; i < 120; ++i) {
        // Sizes vary: clip0 is empty, clip1 has 13 bytes and clip16 has 208 % 200 = 8. Their sum
        // is kept to check the bytes reported.
        const std::string content(static_cast<std::size_t>(i * 13 % 200), static_cast<char>('a' + i % 26));
        write("day" + std::to_string(i % 3) + "/clip" + std::to_string(i) + ".txt", content);
        sum += content.size();
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    std::vector<QString> paths;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    CloneCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString& path) {
        counts.emplace_back(current, total);
        paths.push_back(path);
    };
    callbacks.bytes = [&](std::uint64_t done, std::uint64_t total) { bytes.emplace_back(done, total); };
    const fs::path clone = service.clone(project, clones, "Copy", callbacks);

    // Reported after files 50 and 100 and once more at the end. 120 is no multiple of 50, so
    // without the last call a caller would not see the run reach its total.
    EXPECT_EQ(counts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 120}, {100, 120}, {120, 120}}));
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Paths are relative to the project, one folder and one name here, and must lead to the
        // copied file when put below the clone.
        EXPECT_TRUE(path.startsWith("day") && path.count('/') == 1 && !path.contains('\\'));
        EXPECT_TRUE(fs::is_regular_file(clone / path.toStdString()));
    }
    ASSERT_FALSE(bytes.empty());
    // The last call gives the full sum for both values. How many calls come before it is left
    // open; the loop checks that the total stays the same from the first call and that the done
    // count does not go back.
    EXPECT_EQ(bytes.back(), std::make_pair(sum, sum));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i].second, sum);
        EXPECT_LE(bytes[i].first, sum);
        if (i > 0) {
            EXPECT_GE(bytes[i].first, bytes[i - 1].first);
        }
    }
    // files_below() also counts the databases in the clone's .tsvo, hence the subtraction.
    EXPECT_EQ(files_below(clone) - static_cast<int>(DATABASE_FILENAMES.size()), 120);
}

TEST_F(CloneCopyTest, ACancelAtAnyCheckpointRollsBackTheStagingFolder)
{
    write("A/one.txt", "one");
    write("A/two.txt", "two");
    write("B/three.txt", "three");
    write("top.txt", "top");
    fs::create_directories(root() / "EMPTY");
    const auto source = tree_of(root(), true);

    // A run that is never stopped tells how often it asks, and in which
    // pass each time.
    std::vector<bool> copying_at_ask;
    CloneCallbacks counting;
    counting.cancel = [&] {
        // Content in the staging folder is the sign that counting is over, so each ask is sorted
        // into one of the two passes.
        copying_at_ask.push_back(copying_into(staging_folder("Counted")));
        return false;
    };
    service.clone(project, clones, "Counted", counting);
    // The lower limits come from four folders, the root, A, B and EMPTY, and from four files. More
    // asks are allowed.
    EXPECT_GE(std::count(copying_at_ask.begin(), copying_at_ask.end(), false), 4) << "asked in each folder";
    EXPECT_GE(std::count(copying_at_ask.begin(), copying_at_ask.end(), true), 4) << "asked before each file";

    // Repeats the clone with a cancel at the first ask, the second, and so on. This relies on runs
    // over the same project asking equally often; a run that asked less would complete and fail
    // the check for the error.
    for (std::size_t stop_at = 1; stop_at <= copying_at_ask.size(); ++stop_at) {
        SCOPED_TRACE("cancelled at ask " + std::to_string(stop_at));
        std::size_t asked = 0;
        CloneCallbacks callbacks;
        callbacks.cancel = [&] { return ++asked >= stop_at; };
        EXPECT_EQ(thrown_by([&] { service.clone(project, clones, "Copy", callbacks); }), Thrown::cancelled);
        // Counted is the finished clone of the run above, so it is the one name that may remain.
        expect_rolled_back({"Counted"}, "Clone cancelled by operator.", "cancelled", source);
        const std::vector<ProjectEvent> log = events_of_clone();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().level, "INFO");
        EXPECT_EQ(log.back().module, "Clone Vexo");
        EXPECT_EQ(log.back().message, "Clone cancelled and incomplete destination rolled back");
        EXPECT_EQ(log.back().context["operation"], last_operation().serial.toStdString());
        EXPECT_TRUE(log.back().context["files"].is_number_integer());
    }
    EXPECT_EQ(failure([&] {
                  CloneCallbacks callbacks;
                  callbacks.cancel = [] { return true; };
                  service.clone(project, clones, "Copy", callbacks);
              }),
              "Clone cancelled by operator.");
}

TEST_F(CloneCopyTest, PauseIsConsultedWhileCountingAndWhileCopying)
{
    write("A/one.txt", "one");
    write("A/two.txt", "two");
    write("B/three.txt", "three");
    const auto source = tree_of(root(), true);

    std::vector<bool> copying_at_pause;
    CloneCallbacks paused;
    paused.pause = [&] { copying_at_pause.push_back(copying_into(staging_folder("Paused"))); };
    const fs::path clone = service.clone(project, clones, "Paused", paused);
    EXPECT_EQ(tree_of(clone, true).size(), 5u);
    EXPECT_GE(std::count(copying_at_pause.begin(), copying_at_pause.end(), false), 3) << "in each folder";
    EXPECT_GE(std::count(copying_at_pause.begin(), copying_at_pause.end(), true), 3) << "before each file";

    // An operator who cancels while paused: the wait returns and the run
    // stops there.
    for (std::size_t cancel_during = 1; cancel_during <= copying_at_pause.size(); ++cancel_during) {
        SCOPED_TRACE("cancelled during pause " + std::to_string(cancel_during));
        std::size_t pauses = 0;
        bool cancelled = false;
        CloneCallbacks callbacks;
        // Sets the flag during the chosen pause and keeps it; the short circuit stops the counting
        // after that. For a cancel in the last pause to take effect, cancel has to be asked again
        // after pause has returned.
        callbacks.pause = [&] { cancelled = cancelled || ++pauses == cancel_during; };
        callbacks.cancel = [&] { return cancelled; };
        EXPECT_EQ(failure([&] { service.clone(project, clones, "Copy", callbacks); }), "Clone cancelled by operator.");
        expect_rolled_back({"Paused"}, "Clone cancelled by operator.", "cancelled", source);
    }
}

TEST_F(CloneCopyTest, AFolderThatAppearsBeforePublicationIsLeftAlone)
{
    write("A/one.txt", "one");
    write("B/two.txt", "two");
    const auto source = tree_of(root(), true);
    CloneCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString&) {
        // The last progress call comes after the files are copied and before the clone gets its
        // name, so this takes the name away in between. A clone that looked for the name at the
        // start alone would miss it.
        if (current == total) {
            write_file(clones / "Copy/theirs.txt", "someone else's");
        }
    };
    const std::string error = failure([&] { service.clone(project, clones, "Copy", callbacks); });
    EXPECT_TRUE(contains(error, "File exists")) << error;
    // The text that was thrown must also be the one stored with the operation.
    expect_rolled_back({"Copy"}, error, "failed", source);
    EXPECT_EQ(tree_of(clones / "Copy"), (std::map<std::string, std::string>{{"theirs.txt", "someone else's"}}));
    EXPECT_EQ(clone_events(),
              std::vector<std::string>{"ERROR|Clone Vexo|Clone failed and incomplete destination rolled back"});
    EXPECT_FALSE(service.latest_report(project));
}

TEST_F(CloneCopyTest, CloneWithOptionsInCopyModeReturnsTheReportItWrote)
{
    write("A/one.txt", "one");
    int index = 0;
    // Letter case and surrounding spaces do not matter. The clone names are numbered because an
    // existing destination is refused.
    for (const QString mode : {"copy", "Copy", " COPY "}) {
        SCOPED_TRACE(mode.toStdString());
        const QString name = "Copy " + QString::number(++index);
        const CloneReport report = run(mode, name);
        EXPECT_EQ(report.mode, "copy");
        EXPECT_EQ(report.destination, clones / name.toStdString());
        EXPECT_EQ(report.total_files, 1);
        EXPECT_EQ(report.copied_files, 1);
        EXPECT_EQ(report.verified_files, 1);
        EXPECT_EQ(report.bytes_copied, 3);
        EXPECT_EQ(report.operation_serial, last_operation().serial);
        EXPECT_EQ(service.latest_report(project), report);
        EXPECT_TRUE(fs::is_regular_file(clones / name.toStdString() / "A/one.txt"));
    }

    const std::int64_t operations = operation_count();
    // The whole word has to match, so "mirrors" is not taken for mirror. The refusal comes before
    // an operation is recorded.
    for (const QString mode : {"", "Backup", "mirrors", "copy mode"}) {
        SCOPED_TRACE(mode.toStdString());
        EXPECT_EQ(failure([&] { run(mode, "Other"); }), "Clone mode must be Copy, Mirror, Incremental, or Selective.");
    }
    EXPECT_EQ(operation_count(), operations);
    EXPECT_FALSE(fs::exists(clones / "Other"));
}

// While alive, the calling thread (and the threads it starts) has no
// power to override file permissions, as any operator who is not root:
// root's bypass is dropped from its effective capabilities and given back
// afterwards. Without root, nothing needs dropping.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        if (::geteuid() != 0) {
            // Active without having dropped anything: the test may go ahead, and the destructor
            // has nothing to give back.
            active_ = true;
            return;
        }
        // Process id 0 means the calling thread. Capabilities belong to a thread, so threads
        // already running keep theirs, and the work under test has to run in this thread or in
        // ones started later. Version 3 of the interface spreads each set over two 32-bit words,
        // hence the arrays of two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, saved_) != 0) {
            return;
        }
        __user_cap_data_struct dropped[2];
        std::memcpy(dropped, saved_, sizeof(dropped));
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            // The division picks the word and the remainder the bit: CAP_DAC_READ_SEARCH is 2, so
            // word 0 and mask 4. The permitted set is left alone, because a thread can raise again
            // only what is still permitted.
            dropped[capability / 32].effective &= ~(1u << (capability % 32));
        }
        // If the call fails both flags stay false, and the test can skip instead of running with
        // root's bypass.
        dropped_ = active_ = ::syscall(SYS_capset, &header, dropped) == 0;
    }
    ~WithoutPermissionOverride()
    {
        // Puts back the sets read at the start, so a capability that was not effective before does
        // not become so.
        if (dropped_) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            ::syscall(SYS_capset, &header, saved_);
        }
    }
    bool active() const { return active_; }

private:
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
    bool active_ = false;
};

// A folder without write permission is ordinary project data (a camera
// card copied as it was). Its staged copy gets that mode once its files
// are in; a failure after that (here the name is taken just before
// publication) still removes the whole staging folder for an operator who
// is not root.
TEST_F(CloneCopyTest, AFailedCloneOfAReadOnlyFolderLeavesNoStagingFolder)
{
    write("CARD/clip.mov", "clip");
    // Set after the clip is written, since without the bypass nothing can be added to the folder
    // afterwards.
    ASSERT_EQ(::chmod((root() / "CARD").c_str(), 0555), 0);
    CloneCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString&) {
        if (current == total) {
            // A plain rename of a folder would replace an empty one without an error, so the "File
            // exists" expected below shows that publication does not replace.
            fs::create_directory(clones / "Copy");
        }
    };
    // Declared outside the scope so that the checks and the cleanup run with the permissions
    // restored.
    std::string error;
    {
        const WithoutPermissionOverride as_an_operator;
        if (!as_an_operator.active()) {
            GTEST_SKIP() << "the permission override cannot be dropped";
        }
        error = failure([&] { service.clone(project, clones, "Copy", callbacks); });
    }
    EXPECT_TRUE(contains(error, "File exists")) << error;
    EXPECT_EQ(names_in(clones), std::set<std::string>{"Copy"});
    // When the test passes there is no CARD here and the error is ignored. A staging folder left
    // by a failure would hold one without write permission, which would keep an ordinary user from
    // deleting its content.
    for (const std::string& name : names_in(clones)) {
        std::error_code ignored;
        fs::permissions(clones / name / "CARD", fs::perms::owner_all, ignored);
    }
}

// Unmounts what it mounted, whatever the test does.
class ScopedTmpfs {
public:
    // Mounting needs privileges, so failure is an ordinary outcome that the caller asks about
    // through mounted().
    ScopedTmpfs(const fs::path& folder, const char* size) : folder_(folder)
    {
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        // Read right after mount(), before another call can overwrite it. It has a meaning when
        // the mount failed, not otherwise.
        error_ = errno;
    }
    ~ScopedTmpfs()
    {
        // MNT_DETACH takes the mount out of the tree even if something in it is still open.
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(CloneCopyTest, ARealFullDiskFailsCleanly)
{
    const fs::path disk = made_folder(base / "disk");
    // A local of the test, so it is unmounted before the fixture is torn down. A mount hides what
    // the folder held before, which is why already-here.txt is written after this.
    const ScopedTmpfs tmpfs(disk, "2m");
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << "this process cannot mount a small tmpfs: " << std::strerror(tmpfs.error());
    }
    write_file(disk / "already-here.txt", "kept");
    // Three files of 1 MiB cannot fit in 2 MiB, so the disk runs full during the copy. The first
    // byte of each 4,096-byte block comes from the clip and block numbers, as in 2 + 1 = 3 for the
    // second block of clip2, so the clips differ from one another.
    for (int i = 0; i < 3; ++i) {
        std::string content(1024 * 1024, '\0');
        for (std::size_t j = 0; j < content.size(); j += 4096) {
            content[j] = static_cast<char>(i + j / 4096);
        }
        write("RUSHES/clip" + std::to_string(i) + ".mov", content);
    }
    const auto source = tree_of(root(), true);

    const std::string error = failure([&] { service.clone(project, disk, "Copy", CloneCallbacks{}); });
    EXPECT_TRUE(contains(error, "No space left on device")) << error;
    // The earlier file alone is left, so the staging folder can be removed even with the disk
    // full.
    EXPECT_EQ(tree_of(disk), (std::map<std::string, std::string>{{"already-here.txt", "kept"}}));
    const OperationRecord operation = last_operation();
    // The failure can still be recorded because the history lies with the project and not on the
    // full disk.
    EXPECT_EQ(operation.status, "failed");
    EXPECT_EQ(operation.error_message.value_or(""), QString::fromStdString(error));
    EXPECT_EQ(tree_of(root(), true), source);
    EXPECT_EQ(clone_events(),
              std::vector<std::string>{"ERROR|Clone Vexo|Clone failed and incomplete destination rolled back"});
}

} // namespace
} // namespace tsvo
