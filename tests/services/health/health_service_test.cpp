/*
 * Runs HealthService::verify on a temporary project and checks both the returned report and the
 * rows left in logs.db. A run goes through the databases, then the indexed assets, then the
 * folders in search of broken links, and on completion records one health_runs row and two events.
 * Asset rows are inserted straight into asset.db, so a test can make index and disk disagree as it
 * needs. The failure and cancel tests check that a run that ends early leaves no row. The last
 * test covers the stored schedule, which needs no run.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "core/errors.hpp"
#include "services/health_service.hpp"
#include "services/project_event_log.hpp"
#include "support/project_fixture.hpp"
#include "support/warning_recorder.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::AttachedWarningRecorder;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// Rows are written by hand instead of by a scan, so each test decides which digest, device and
// metadata an asset has. Changes meant to be noticed must come after `index`, which copies size
// and time from disk.
class HealthServiceTest : public tsvo::testing::ProjectFixture {
protected:
    // Indexes the file now at `relative` (or nothing, for a row only) with
    // its real size and modification time.
    void index(const std::string& relative, const std::optional<std::string>& digest = std::nullopt,
               const std::optional<std::string>& device = std::string("dev1"), bool with_metadata = true)
    {
        // lstat describes a link itself, not its target. If nothing is at the path, size and time
        // stay 0, which is enough for a row whose file is meant to be missing.
        struct stat status {};
        std::int64_t size = 0;
        std::int64_t modified_ns = 0;
        if (::lstat((project.root / relative).c_str(), &status) == 0) {
            size = status.st_size;
            modified_ns = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
        }
        connect().connect(project, "asset.db", [&](db::Connection& c) {
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, "
                      "created_ns, device_id, content_sha256, first_seen_at, last_seen_at, scan_generation) "
                      "VALUES (?, 'n', '', '', ?, ?, 0, ?, ?, 't', 't', 'g')",
                      {relative, size, modified_ns, device, digest});
            // An asset without this row is counted in missing_metadata.
            if (with_metadata) {
                c.execute("INSERT INTO asset_intelligence (relative_path, category, confidence, metadata_json, "
                          "analyzed_at) VALUES (?, 'Video', 90, '{}', 't')",
                          {relative});
            }
        });
    }

    // Writes a file and indexes it with its digest.
    void add(const std::string& relative, const std::string& content)
    {
        // The file has to exist first: the digest and the row's size and time are taken from it.
        write_file(project.root / relative, content);
        index(relative, sha256_file(project.root / relative));
    }

    std::int64_t runs() const { return scalar("logs.db", "SELECT COUNT(*) FROM health_runs"); }
    std::int64_t events_count() const { return scalar("logs.db", "SELECT COUNT(*) FROM events"); }

    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    // Declared after `events`, because members are initialised in declaration order and the
    // service is given that pointer.
    HealthService service{connect(), events};
};

TEST_F(HealthServiceTest, AnIntactEmptyProjectIsHealthyAndRecordsOneRunAndTwoEvents)
{
    const HealthReport report = service.verify(project, {}, true, QStringLiteral("After Import"));

    EXPECT_TRUE(report.healthy);
    ASSERT_EQ(report.database_results.size(), 7u);
    QStringList names;
    for (const auto& [name, result] : report.database_results) {
        names << name;
        EXPECT_EQ(result, QStringLiteral("ok"));
    }
    EXPECT_EQ(names, (QStringList{"project.db", "history.db", "serial.db", "recovery.db", "settings.db", "logs.db",
                                  "asset.db"}));
    EXPECT_TRUE(report.notes.isEmpty());
    for (const auto& [name, score] : report.category_scores) {
        EXPECT_EQ(score, 100) << name.toStdString();
    }
    // The detail JSON is compared as text, so its keys must come in alphabetical order and without
    // spaces, and the stored time must be the report's own.
    EXPECT_EQ(text("logs.db", "SELECT trigger_name, project_score, storage_score, folder_score, asset_score, "
                              "database_score, detail_json, checked_at FROM health_runs"),
              "After Import|100|100|100|100|100|{\"broken_links\":0,\"changed\":0,\"duplicates\":0,\"missing\":0,"
              "\"missing_metadata\":0,\"offline_drives\":0,\"recommendations\":[]}|" +
                  report.checked_at.toStdString() + "\n");
    EXPECT_EQ(text("logs.db", "SELECT level, module, message FROM events ORDER BY id"),
              "INFO|Health Vexo|Project health verification completed\n"
              "INFO|Performance|Health verification performance recorded\n");
    // The quotes inside the JSON path keep asset.db one key; without them the dot would mean a key
    // db inside asset.
    EXPECT_EQ(text("logs.db", "SELECT json_extract(context_json, '$.trigger'), json_extract(context_json, "
                              "'$.databases.\"asset.db\"'), json_extract(context_json, '$.scores.\"Project Health\"') "
                              "FROM events ORDER BY id LIMIT 1"),
              "After Import|ok|100\n");
}

TEST_F(HealthServiceTest, ComparesEveryAssetWithStorageWithoutFollowingOrOpeningWhatIsNotItsOwnFile)
{
    TempDir outside;
    write_file(outside / "escape.txt", "outside the project");
    const std::string escape = fs::relative(outside / "escape.txt", project.root).string();
    // Makes sure the indexed path really climbs out of the project, or the row would not test an
    // escape.
    ASSERT_EQ(escape.substr(0, 3), "../");

    add("A/same.mov", "unchanged take");
    add("A/touched.mov", "only its time moves");
    add("A/rewritten.mov", "content AAAA");
    add("B/gone.mov", "removed after indexing");
    index(escape, sha256_file(outside / "escape.txt"));
    // Nothing writes to this pipe, so a run that opened it with a plain blocking read would hang
    // here.
    ASSERT_EQ(::mkfifo((project.root / "B/pipe.mov").c_str(), 0600), 0);
    index("B/pipe.mov", std::string(64, 'a'));
    fs::create_symlink(project.root / "A/same.mov", project.root / "B/link.mov");
    // The digest is the target's, so following the link would find matching content; the link must
    // count as changed all the same.
    index("B/link.mov", sha256_file(project.root / "A/same.mov"));
    write_file(project.root / "C/no-digest.mov", "never hashed");
    index("C/no-digest.mov", std::nullopt);

    const auto touched = fs::last_write_time(project.root / "A/touched.mov");
    fs::last_write_time(project.root / "A/touched.mov", touched + std::chrono::seconds(5));
    const auto rewritten_time = fs::last_write_time(project.root / "A/rewritten.mov");
    write_file(project.root / "A/rewritten.mov", "content BBBB");
    // With the same length and the old time put back, only the digest can tell that the content
    // changed.
    fs::last_write_time(project.root / "A/rewritten.mov", rewritten_time);
    fs::remove(project.root / "B/gone.mov");

    struct Case {
        bool checksums;
        std::int64_t changed;
    };
    // The touched file, the pipe and the link count as changed in both runs, which makes 3. The
    // rewritten file joins them only when checksums are compared, which makes 4. The file indexed
    // without a digest has nothing to compare and counts in neither.
    for (const Case c : {Case{true, 4}, Case{false, 3}}) {
        SCOPED_TRACE(c.checksums);
        std::vector<std::tuple<std::int64_t, std::int64_t, QString>> progress;
        const AttachedWarningRecorder log;
        const HealthReport report = service.verify(
            project,
            [&](std::int64_t n, std::int64_t total, const QString& path) { progress.emplace_back(n, total, path); },
            c.checksums);
        EXPECT_NE(log.recorder->joined().find(escape), std::string::npos) << log.recorder->joined();
        EXPECT_EQ(report.indexed_assets, 8);
        EXPECT_EQ(report.missing_assets, 2);  // the removed file and the path outside
        EXPECT_EQ(report.changed_assets, c.changed);
        EXPECT_EQ(report.corrupted_assets, c.changed);
        EXPECT_EQ(report.offline_drives, 0);
        EXPECT_FALSE(report.healthy);
        // Eight assets do not reach the reporting step of 250, so the only call is the one for the
        // last asset.
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress.front(),
                  std::make_tuple(std::int64_t{8}, std::int64_t{8}, QStringLiteral("C/no-digest.mov")));
    }
}

TEST_F(HealthServiceTest, ProgressComesEvery250AssetsAndForTheLastAcrossPages)
{
    connect().connect(project, "asset.db", [](db::Connection& c) {
        for (int i = 1; i <= 1001; ++i) {
            // Padding to four digits makes text order equal number order, so the 250th path is
            // gone/0250.mov. No file exists for these rows, and odd and even numbers go to devices
            // A and B, hence 1001 missing assets and 2 offline drives.
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, "
                      "created_ns, device_id, first_seen_at, last_seen_at, scan_generation) "
                      "VALUES (?, 'n', '', '', 0, 0, 0, ?, 't', 't', 'g')",
                      {QStringLiteral("gone/%1.mov").arg(i, 4, 10, QLatin1Char('0')), i % 2 ? "A" : "B"});
        }
    });
    std::vector<std::pair<std::int64_t, QString>> progress;
    const HealthReport report = service.verify(project, [&](std::int64_t n, std::int64_t total, const QString& path) {
        EXPECT_EQ(total, 1001);
        progress.emplace_back(n, path);
    });
    const std::vector<std::pair<std::int64_t, QString>> expected = {
        {250, "gone/0250.mov"}, {500, "gone/0500.mov"}, {750, "gone/0750.mov"},
        {1000, "gone/1000.mov"}, {1001, "gone/1001.mov"}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(report.missing_assets, 1001);
    EXPECT_EQ(report.offline_drives, 2);
    EXPECT_EQ(report.notes.front(), QStringLiteral("1,001 indexed assets are currently unavailable."));
}

TEST_F(HealthServiceTest, OfflineDrivesDuplicatesAndMissingMetadataComeFromTheIndex)
{
    index("X/a.mov", std::nullopt, std::string("A"));
    index("X/b.mov", std::nullopt, std::string("A"));
    index("X/c.mov", std::nullopt, std::string(""), false);
    index("X/d.mov", std::nullopt, std::nullopt);
    HealthReport report = service.verify(project);
    EXPECT_EQ(report.missing_assets, 4);
    EXPECT_EQ(report.offline_drives, 2);  // "A" and Unknown (empty and NULL alike)
    EXPECT_EQ(report.missing_metadata, 1);

    // Clears the index so that the second half has files on disk for its assets, and no drive may
    // count as offline.
    connect().connect(project, "asset.db", [](db::Connection& c) { c.execute("DELETE FROM assets"); });
    add("one.mov", "same bytes");
    add("two.mov", "same bytes");
    add("three.mov", "other bytes");
    index("four.mov", std::string(""), std::string("dev1"), false);
    write_file(project.root / "four.mov", "");
    report = service.verify(project);
    // Both files of the matching pair are counted, not just the extra copy.
    EXPECT_EQ(report.duplicate_assets, 2);
    EXPECT_EQ(report.offline_drives, 0);
    EXPECT_EQ(report.missing_metadata, 1);
}

TEST_F(HealthServiceTest, CountsBrokenLinksEverywhereWithoutFollowingAny)
{
    TempDir elsewhere;
    // The project reaches this link only through linked-folder, so a walk that followed folder
    // links would count 4 instead of 3.
    fs::create_symlink(elsewhere / "missing", elsewhere / "dangling-outside");
    write_file(project.root / "A/real.mov", "x");
    fs::create_symlink(project.root / "A/nothing", project.root / "A/dangling.mov");
    fs::create_symlink("nowhere", project.root / ".tsvo/dangling");
    fs::create_symlink("loop", project.root / "A/loop");
    fs::create_symlink(project.root / "A/real.mov", project.root / "good.mov");
    fs::create_directory_symlink(elsewhere.path(), project.root / "linked-folder");

    const HealthReport report = service.verify(project);

    // Counted are A/dangling.mov, the link inside .tsvo and the loop that points at itself. At 15
    // points each, Folder Health is 100 - 45 = 55, and broken links alone leave the project
    // healthy.
    EXPECT_EQ(report.broken_links, 3);
    EXPECT_EQ(report.category_scores.at(QStringLiteral("Folder Health")), 55);
    EXPECT_TRUE(report.healthy);
}

TEST_F(HealthServiceTest, DamageSQLiteFindsIsTheDatabasesResultAndTheRunGoesOn)
{
    add("a.mov", "a");
    add("b.mov", "b");
    // Point an index at another column: the rows no longer match the
    // entries the index holds.
    connect().connect(project, "asset.db", [](db::Connection& c) {
        // SQLite refuses direct changes to sqlite_schema without this switch. The index keeps the
        // entries built from the empty extension, while its new definition expects the name 'n',
        // so the check misses row 1.
        c.execute("PRAGMA writable_schema = ON");
        c.execute("UPDATE sqlite_schema SET sql = 'CREATE INDEX idx_assets_extension ON assets (name)' "
                  "WHERE type = 'index' AND name = 'idx_assets_extension'");
        c.execute("PRAGMA writable_schema = OFF");
    });

    // And a database that is no database at all.
    write_file(project.vexo_root() / "recovery.db", std::string(4096, 'x'));

    const HealthReport report = service.verify(project);

    EXPECT_EQ(report.database_results.at(QStringLiteral("recovery.db")),
              QStringLiteral("file is not a database"));
    EXPECT_EQ(report.database_results.at(QStringLiteral("asset.db")),
              QStringLiteral("row 1 missing from index idx_assets_extension"));
    EXPECT_EQ(report.database_results.at(QStringLiteral("logs.db")), QStringLiteral("ok"));
    // Five of seven databases are ok: 5 / 7 is 71.43 percent, rounded to 71.
    EXPECT_EQ(report.category_scores.at(QStringLiteral("Database Health")), 71);
    EXPECT_FALSE(report.healthy);
    // Damage is a finding and not an error, so the run completes and is recorded in the intact
    // logs.db.
    EXPECT_EQ(runs(), 1);
}

TEST_F(HealthServiceTest, AReadFailureEndsTheRunNamingTheFileAndRecordsNothing)
{
    // Longer than the read budget below, and digested here while the real read is still in place.
    add("a.mov", std::string(100000, 'a'));
    std::int64_t budget = 4096;
    FileSystemCalls failing;
    // Hands out at most 4096 bytes in total and then fails with EIO, so the error strikes in the
    // middle of the file, after part of it was read.
    failing.read = [&](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (budget <= 0) {
            errno = EIO;
            return -1;
        }
        const ssize_t got = ::read(fd, buffer, std::min<std::size_t>(size, std::size_t(budget)));
        budget -= got;
        return got;
    };
    ScopedFileSystemCalls seam(failing);

    try {
        service.verify(project);
        FAIL() << "the read error should end the run";
    } catch (const OsError& error) {
        EXPECT_EQ(error.error_number(), EIO);
        EXPECT_NE(std::string(error.what()).find("a.mov"), std::string::npos) << error.what();
    }
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(events_count(), 0);
}

TEST_F(HealthServiceTest, AMissingDatabaseEndsTheRunWithoutARecord)
{
    fs::remove(project.vexo_root() / "serial.db");
    // A missing database ends the run, while a damaged one becomes a result in the report. The
    // type of the exception is left open.
    EXPECT_ANY_THROW(service.verify(project));
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(events_count(), 0);
}

TEST_F(HealthServiceTest, ACancelAtADatabaseAnAssetOrAFolderRecordsNothing)
{
    add("a.mov", "a");
    add("b.mov", "b");
    // Checkpoints: seven databases, two assets, then the folders of the walk.
    for (const int stop_at : {1, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(stop_at);
        int checkpoints = 0;
        bool cancelled = false;
        try {
            // The checkpoint callback raises the flag at the chosen step and would lower it at the
            // next, so the service has to ask for cancellation between two checkpoints. With
            // stop_at 8 the seven databases pass and the run ends at the first asset.
            service.verify(
                project, {}, true, QStringLiteral("manual"), [&] { return cancelled; },
                [&] { cancelled = ++checkpoints == stop_at; });
            FAIL() << "not cancelled";
        } catch (const OperationCancelled& error) {
            EXPECT_STREQ(error.what(), "Health verification cancelled by operator.");
        }
        EXPECT_EQ(runs(), 0);
        EXPECT_EQ(events_count(), 0);
    }
}

TEST_F(HealthServiceTest, TheByteObserverEndsWithEveryDigestedByte)
{
    add("a.mov", std::string(3000, 'a'));
    add("b.mov", std::string(5000, 'b'));
    write_file(project.root / "c.mov", std::string(7000, 'c'));
    // Indexed without a digest, so its 7000 bytes belong to neither number: 3000 + 5000 = 8000.
    index("c.mov");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    service.verify(project, {}, true, QStringLiteral("manual"), {}, {},
                   [&](std::uint64_t done, std::uint64_t expected) { calls.emplace_back(done, expected); });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(std::uint64_t{8000}, std::uint64_t{8000}));
}

TEST_F(HealthServiceTest, TheScheduleIsStoredFoldedAndReadAsALabel)
{
    const HealthVexoService& module = service;
    EXPECT_EQ(module.schedule(project), QStringLiteral("Manual"));

    struct Case {
        const char* typed;
        const char* stored;
        const char* label;
    };
    // Outer blanks go, letters become lower case and the space between words becomes an
    // underscore, so "  AFTER recovery " is stored as after_recovery, in the quotes of a JSON
    // string. Reading turns that into the label "After Recovery".
    for (const Case c : {Case{"  AFTER recovery ", "\"after_recovery\"", "After Recovery"},
                         Case{"after_clone", "\"after_clone\"", "After Clone"},
                         Case{"Daily", "\"daily\"", "Daily"}, Case{"After Import", "\"after_import\"", "After Import"},
                         Case{"manual", "\"manual\"", "Manual"}}) {
        module.set_schedule(project, QString::fromUtf8(c.typed));
        EXPECT_EQ(text("settings.db", "SELECT value_json FROM settings WHERE scope = 'health' AND key = 'schedule'"),
                  std::string(c.stored) + "\n");
        EXPECT_EQ(module.schedule(project), QString::fromUtf8(c.label));
    }
    // A double space or a hyphen is not folded into a known schedule, so it is refused like an
    // unknown word.
    for (const char* refused : {"weekly", "after  clone", "", "after-clone"}) {
        try {
            module.set_schedule(project, QString::fromUtf8(refused));
            FAIL() << refused;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unsupported Health Vexo schedule.");
        }
    }
    // The last accepted value was manual, and the refused ones have not replaced it.
    EXPECT_EQ(module.schedule(project), QStringLiteral("Manual"));

    // Valid JSON of the wrong type and text that is no JSON both read as Manual, with a warning
    // that quotes the stored value.
    for (const char* stored : {"42", "{\"a\": 1}", "not json", "null"}) {
        connect().connect(project, "settings.db", [&](db::Connection& c) {
            // An UPDATE is enough because the accepted schedules above have already created the
            // row.
            c.execute("UPDATE settings SET value_json = ? WHERE scope = 'health' AND key = 'schedule'", {stored});
        });
        const AttachedWarningRecorder log;
        EXPECT_EQ(module.schedule(project), QStringLiteral("Manual")) << stored;
        EXPECT_NE(log.recorder->joined().find(stored), std::string::npos) << log.recorder->joined();
    }
}

} // namespace
} // namespace tsvo
