/*
 * Runs the project scanner against real files in a test project and checks what ends up in
 * asset.db, the history and the event log. The fixture adds triggers that log rewritten asset
 * rows, so a test can tell a folder that was merely confirmed from one that was written again. A
 * typical test creates files, scans, reads the rows back, changes the tree or the database, scans
 * again and compares. Others cover cancelling, pausing, locking, failures and the analysis that
 * follows a scan. Small subclasses of the scanner and of the analysis service inject failures that
 * files on disk cannot produce on demand.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "core/errors.hpp"
#include "database/project_operation_lock.hpp"
#include "database/sqlite_connection.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/scan/file_names.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo {
namespace {

using namespace std::chrono_literals;
using tsvo::testing::write_file;

// The asset columns that tests compare between two scans. An empty sha stands for a NULL digest,
// so a cleared digest can be told from a stored one.
struct IndexedRow {
    bool present = false;
    std::string generation;
    std::optional<std::string> sha;
    std::string first_seen;
};

// Works out the expected signature without the scanner's help. The whole length of the string is
// hashed, so NUL bytes inside it count; the signature format depends on that.
std::string sha256_hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Reads the entry itself and not a link's target, and keeps the full nanoseconds, because the
// result is compared with modified_ns and goes into the expected signature text.
std::int64_t mtime_ns(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// Takes nanoseconds since the epoch, not negative: the remainder goes straight into tv_nsec, which
// must lie between 0 and 999,999,999. For example, 5,000,000,007 becomes 5 s and 7 ns.
void set_mtime(const std::filesystem::path& path, std::int64_t ns)
{
    // UTIME_OMIT leaves the access time alone, so the modification time is the only one set here.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class ScannerTest : public tsvo::testing::ProjectFixture {
protected:
    ScannerTest()
    {
        // Every insert or full rewrite of an asset row leaves its path in
        // `rewrites`; confirming a row of an unchanged folder does not.
        connect().connect(project, "asset.db", [](db::Connection& c) {
            // UPDATE OF fires when the statement names the column, even if the value stays the
            // same. Watching size therefore catches a full rewrite with identical values, while
            // tests can set content_sha256 by hand without leaving an entry. The probe table gives
            // other_writer_gets_in something to write to.
            c.execute_script(
                "CREATE TABLE rewrites(relative_path TEXT NOT NULL);"
                "CREATE TABLE probe(x);"
                "CREATE TRIGGER asset_inserted AFTER INSERT ON assets "
                "BEGIN INSERT INTO rewrites VALUES (new.relative_path); END;"
                "CREATE TRIGGER asset_rewritten AFTER UPDATE OF size ON assets "
                "BEGIN INSERT INTO rewrites VALUES (new.relative_path); END;");
        });
    }

    void file(const std::string& relative, const std::string& content = "x") { write_file(dir / relative, content); }

    // The hooks come in the order progress, cancel, pause; a test passes {} for one it does not
    // need.
    ScanSummary scan(const ScanProgressCallback& progress = {}, const CancelQuery& cancel = {},
                     const PauseWait& pause = {})
    {
        return scanner.scan(project, progress, cancel, pause);
    }

    // Rows marked missing are included, with present set to false. The map sorts by path in byte
    // order, whatever order SQLite returns, and tests that compare whole lists of paths rely on
    // this.
    std::map<std::string, IndexedRow> rows()
    {
        return connect().connect(project, "asset.db", [](db::Connection& c) {
            std::map<std::string, IndexedRow> result;
            for (const auto& row : c.query("SELECT relative_path, is_present, scan_generation, content_sha256, "
                                           "first_seen_at FROM assets")) {
                result[row[0].as_string()] = IndexedRow{row[1].as_bool(), row[2].as_string(),
                                                        row[3].is_null() ? std::nullopt
                                                                         : std::optional(row[3].as_string()),
                                                        row[4].as_string()};
            }
            return result;
        });
    }

    // Reads the log and empties it, so the next call reports only what was written since this one.
    // The order is SQLite's default byte order: "A/B/b.txt" comes before "A/a.txt", as "B" is 0x42
    // and "a" is 0x61.
    std::vector<std::string> take_rewrites()
    {
        return connect().connect(project, "asset.db", [](db::Connection& c) {
            std::vector<std::string> paths;
            for (const auto& row : c.query("SELECT relative_path FROM rewrites ORDER BY relative_path")) {
                paths.push_back(row[0].as_string());
            }
            c.execute("DELETE FROM rewrites");
            return paths;
        });
    }

    void execute(const std::string& sql)
    {
        connect().connect(project, "asset.db", [&](db::Connection& c) { c.execute(sql); });
    }

    std::optional<db::Row> row(const std::string& sql)
    {
        return connect().connect(project, "asset.db", [&](db::Connection& c) { return c.query_one(sql); });
    }

    // An empty result means that folder_index has no row for the folder. It cannot be confused
    // with an empty folder, whose signature is the hash of no bytes and still has 64 digits.
    std::string folder_signature(const std::string& relative)
    {
        const auto found = connect().connect(project, "asset.db", [&](db::Connection& c) {
            return c.query_one("SELECT entry_signature FROM folder_index WHERE relative_path = ?", {relative});
        });
        return found ? (*found)[0].as_string() : std::string();
    }

    // Searches only the 100 entries it asks for, so an event further back would look as if it had
    // never been logged.
    std::optional<ProjectEvent> event(const QString& message)
    {
        for (const auto& candidate : events->recent(project, 100)) {
            if (candidate.message == message) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    // Whether another connection can take asset.db's write lock at once.
    bool other_writer_gets_in()
    {
        try {
            db::Connection other = db::Connection::open(db::ConnectionFactory::database_path(project, "asset.db"),
                                                        db::ConnectionSettings{false, 100, {}});
            // BEGIN IMMEDIATE asks for the write lock at once, so a scan with an open write
            // transaction makes the attempt fail here. Any SqliteError counts as being kept out.
            other.begin_immediate();
            other.execute("INSERT INTO probe VALUES (1)");
            other.commit();
            return true;
        } catch (const db::SqliteError&) {
            return false;
        }
    }

    // The order of these members matters: the scanner is built from history and events, so both
    // must be initialised before it.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<const ProjectEventLog>(connect());
    std::shared_ptr<const HistoryService> history =
        std::make_shared<const HistoryService>(connect(), std::make_shared<const SerialService>(connect()));
    ScannerService scanner{connect(), history, events};
};

TEST_F(ScannerTest, RecordsEachRunInScanRunsHistoryAndEvents)
{
    // A project without files still counts one folder, the root, whose path in the index is the
    // empty string.
    const ScanSummary empty = scan();
    EXPECT_EQ(empty.files, 0);
    EXPECT_EQ(empty.folders, 1);
    EXPECT_EQ(empty.missing, 0);
    // The root's signature covers nothing: .tsvo is no subfolder of the index.
    EXPECT_EQ(folder_signature(""), sha256_hex(""));

    file("notes.txt", "abc");
    file("A/clip.mov", "abcd");
    const ScanSummary summary = scan();
    // The folders are the root and A; the contents "abc" and "abcd" give 3 + 4 = 7 bytes.
    EXPECT_EQ(summary.files, 2);
    EXPECT_EQ(summary.folders, 2);
    EXPECT_EQ(summary.bytes_total, 7);
    EXPECT_EQ(summary.missing, 0);
    EXPECT_GT(summary.duration_seconds, 0.0);

    const auto run = row("SELECT status, scanned_files, scanned_folders, total_bytes, missing_files, completed_at, "
                         "error FROM scan_runs WHERE id = " + std::to_string(summary.scan_id));
    ASSERT_TRUE(run);
    EXPECT_EQ((*run)[0].as_string(), "completed");
    EXPECT_EQ((*run)[1].as_int(), 2);
    EXPECT_EQ((*run)[2].as_int(), 2);
    EXPECT_EQ((*run)[3].as_int(), 7);
    EXPECT_EQ((*run)[4].as_int(), 0);
    EXPECT_FALSE((*run)[5].is_null());
    EXPECT_TRUE((*run)[6].is_null());

    // The newest operation comes first, so index 1 is the scan of the empty project.
    const auto operations = history->recent(project, 2);
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[0].kind, "scan");
    EXPECT_EQ(operations[0].status, "completed");
    EXPECT_EQ(operations[0].summary, "Indexed 2 assets across 2 folders");
    EXPECT_EQ(operations[1].summary, "Indexed 0 assets across 1 folders");

    const auto completed = event("Incremental scan completed");
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->level, "INFO");
    EXPECT_EQ(completed->module, "Scanner");
    EXPECT_EQ(completed->context["files"], 2);
    EXPECT_EQ(completed->context["folders"], 2);
    EXPECT_EQ(completed->context["bytes"], 7);
    EXPECT_EQ(completed->context["missing"], 0);
    EXPECT_TRUE(completed->context["duration_seconds"].is_number());
    const auto performance = event("Incremental scanner performance recorded");
    ASSERT_TRUE(performance);
    EXPECT_EQ(performance->module, "Performance");
    EXPECT_EQ(performance->context["files"], 2);
}

TEST_F(ScannerTest, NoChangeRescanConfirmsRowsWithoutRewritingThem)
{
    file("r.txt", "1");
    file("A/a.txt", "22");
    file("A/B/b.txt", "333");
    const ScanSummary first = scan();
    EXPECT_EQ(take_rewrites(), (std::vector<std::string>{"A/B/b.txt", "A/a.txt", "r.txt"}));
    // A mark that the scanner would not write itself: if it is still there after the rescan, the
    // row was kept and not built anew. The statement does not name size, so it leaves nothing in
    // the rewrite log.
    execute("UPDATE assets SET content_sha256 = 'digest'");
    const auto before = rows();

    const ScanSummary second = scan();
    EXPECT_TRUE(take_rewrites().empty());
    EXPECT_EQ(second.files, first.files);
    // The root, A and A/B make three folders, and the contents add up to 1 + 2 + 3 = 6 bytes,
    // although no row was rewritten: the totals must include confirmed folders too.
    EXPECT_EQ(second.folders, 3);
    EXPECT_EQ(second.bytes_total, 6);
    EXPECT_EQ(second.missing, 0);
    const auto after = rows();
    ASSERT_EQ(after.size(), 3u);
    for (const auto& [path, indexed] : after) {
        EXPECT_TRUE(indexed.present) << path;
        EXPECT_EQ(indexed.sha, "digest") << path;
        EXPECT_EQ(indexed.first_seen, before.at(path).first_seen) << path;
        // Confirming a row gives it the new scan's generation. It has to differ from the earlier
        // one and be the same in all rows, since a row left on another generation is counted as
        // missing.
        EXPECT_NE(indexed.generation, before.at(path).generation) << path;
        EXPECT_EQ(indexed.generation, after.begin()->second.generation) << path;
    }

    // A row removed from the index by other means comes back although its
    // folder is unchanged; nothing else is rewritten.
    execute("DELETE FROM assets WHERE relative_path = 'A/a.txt'");
    EXPECT_EQ(scan().files, 3);
    EXPECT_EQ(take_rewrites(), (std::vector<std::string>{"A/a.txt"}));
    EXPECT_TRUE(rows().at("A/a.txt").present);
}

TEST_F(ScannerTest, RescanConfirmsNamesThatNeedEscapingInTheirFolderAtOnce)
{
    // Unchanged folders are confirmed with one statement that carries the
    // names as a JSON list: quotes, backslashes and control characters must
    // come through it intact, in the file names and in the folder's path.
    const std::vector<std::string> names = {"q\"uote.txt", "back\\slash.txt", "tab\t.txt", "new\nline.txt",
                                            "\x01ctl.txt",   "\xc3\xa9t\xc3\xa9.txt", "plain.txt"};
    // The same seven names go into the root and into one folder with a difficult path, so 14 rows
    // are expected throughout.
    for (const std::string folder : {"", "we\"ird\\dir/"}) {
        for (const auto& name : names) {
            file(folder + name);
        }
    }
    scan();
    EXPECT_EQ(take_rewrites().size(), 2 * names.size());
    const auto before = rows();

    const ScanSummary second = scan();
    EXPECT_EQ(second.files, static_cast<std::int64_t>(2 * names.size()));
    // A name damaged on its way through the statement would match no row; that row would keep its
    // old generation and show up here as missing, or be written again and show up in the rewrite
    // log.
    EXPECT_EQ(second.missing, 0);
    EXPECT_TRUE(take_rewrites().empty());
    const auto after = rows();
    ASSERT_EQ(after.size(), 2 * names.size());
    for (const auto& [path, indexed] : after) {
        EXPECT_TRUE(indexed.present) << path;
        EXPECT_NE(indexed.generation, before.at(path).generation) << path;
        EXPECT_EQ(indexed.generation, after.begin()->second.generation) << path;
    }
}

TEST_F(ScannerTest, RowsOfEveryOtherGenerationGoMissing)
{
    file("kept.txt");
    scan();
    // Generations sorting below and above any the scanner draws.
    execute("INSERT INTO assets(relative_path, name, extension, parent_path, size, modified_ns, created_ns, "
            "first_seen_at, last_seen_at, scan_generation) VALUES "
            "('low.txt', 'low.txt', '.txt', '', 1, 1, 1, 't', 't', ''), "
            "('high.txt', 'high.txt', '.txt', '', 1, 1, 1, 't', 't', '~')");
    // A test for generations below the current one, instead of different from it, would catch
    // low.txt alone and give 1 here.
    EXPECT_EQ(scan().missing, 2);
    const auto after = rows();
    EXPECT_TRUE(after.at("kept.txt").present);
    EXPECT_FALSE(after.at("low.txt").present);
    EXPECT_FALSE(after.at("high.txt").present);
    // Rows that are already missing are not counted a second time, although their generation still
    // differs.
    EXPECT_EQ(scan().missing, 0);
}

TEST_F(ScannerTest, TouchedFileRewritesOnlyItsFolderAndClearsOnlyItsDigest)
{
    file("A/x.txt");
    file("A/y.txt");
    file("B/z.txt");
    scan();
    take_rewrites();
    execute("UPDATE assets SET content_sha256 = 'digest'");
    // Moves the time by one second and 7 ns and leaves the size as it was, so the change can be
    // noticed by the time alone.
    set_mtime(dir / "A/x.txt", mtime_ns(dir / "A/x.txt") + 1'000'000'007);

    EXPECT_EQ(scan().missing, 0);
    // The signature covers the folder as a whole, so a change to x.txt rewrites y.txt along with
    // it. The digest is decided per file: y.txt has the same size and time as before and keeps its
    // own. B still matches its signature, so z.txt is only confirmed.
    EXPECT_EQ(take_rewrites(), (std::vector<std::string>{"A/x.txt", "A/y.txt"}));
    const auto after = rows();
    EXPECT_EQ(after.at("A/x.txt").sha, std::nullopt);
    EXPECT_EQ(after.at("A/y.txt").sha, "digest");
    EXPECT_EQ(after.at("B/z.txt").sha, "digest");
}

TEST_F(ScannerTest, DeletedFileIsCountedMissingOnceAndStaysMissing)
{
    file("A/a.txt", "a");
    file("A/b.txt", "b");
    scan();
    // Kept so that the file can be restored at the end with its old time. Name, size and time are
    // then the same as in the first scan, and so is the signature of A.
    const std::int64_t b_mtime = mtime_ns(dir / "A/b.txt");

    std::filesystem::remove(dir / "A/b.txt");
    EXPECT_EQ(scan().missing, 1);
    EXPECT_FALSE(rows().at("A/b.txt").present);
    // The folder now matches its stored signature; the deleted file must
    // not be confirmed with it.
    EXPECT_EQ(scan().missing, 0);
    EXPECT_FALSE(rows().at("A/b.txt").present);
    EXPECT_EQ(scan().missing, 0);
    EXPECT_FALSE(rows().at("A/b.txt").present);

    // The whole folder goes away and comes back unchanged: its remaining
    // file is confirmed present again, the deleted one stays missing.
    const tsvo::testing::TempDir elsewhere;
    // A rename leaves the times of the files inside untouched, so A comes back with the signature
    // it left with. Both directories have to be on the same file system.
    std::filesystem::rename(dir / "A", elsewhere / "A");
    EXPECT_EQ(scan().missing, 1);
    EXPECT_FALSE(rows().at("A/a.txt").present);
    std::filesystem::rename(elsewhere / "A", dir / "A");
    // Drops older entries, so that the check after the scan shows only what the folder's return
    // caused.
    take_rewrites();
    EXPECT_EQ(scan().missing, 0);
    // The signature stored for A is still good after its absence: a.txt goes from missing to
    // present by being confirmed, without a rewrite.
    EXPECT_TRUE(take_rewrites().empty());
    EXPECT_TRUE(rows().at("A/a.txt").present);
    EXPECT_FALSE(rows().at("A/b.txt").present);

    // Restoring the file brings its row back.
    file("A/b.txt", "b");
    set_mtime(dir / "A/b.txt", b_mtime);
    EXPECT_EQ(scan().missing, 0);
    EXPECT_TRUE(rows().at("A/b.txt").present);
}

TEST_F(ScannerTest, MovedFileGetsANewRowAndItsOldRowGoesMissing)
{
    file("A/m.txt");
    file("B/other.txt");
    scan();
    std::filesystem::rename(dir / "A/m.txt", dir / "B/m.txt");
    // The index goes by path and does not follow a file when it moves. The move therefore counts
    // as one missing row and one new row, while the number of files found stays at 2.
    const ScanSummary summary = scan();
    EXPECT_EQ(summary.missing, 1);
    EXPECT_EQ(summary.files, 2);
    const auto after = rows();
    EXPECT_FALSE(after.at("A/m.txt").present);
    EXPECT_TRUE(after.at("B/m.txt").present);
}

TEST_F(ScannerTest, LinksSpecialFilesAndProjectFoldersAreNotIndexed)
{
    file("keep.mov");
    file("A/keep.wav");
    file("._keep.mov");
    file("A/._resource.wav");
    // A copy killed before it published its file; names merely like one stay.
    file("A/.tsvo-copy-0123456789abcdef0123456789abcdef");
    file("A/.tsvo-copy-0123456789ABCDEF0123456789ABCDEF");
    file("A/.tsvo-copy-0123456789abcdef0123456789abcdef.mov");
    file("A/.tsvo/inner.db");
    file(".tsvo.initializing-0123/staging.db");
    // Creation stages only at the root; deeper down such a folder is the operator's.
    file("A/.tsvo.initializing-0123/kept.mov");
    file("A/bad\xff.mov");
    const tsvo::testing::TempDir outside;
    write_file(outside / "outside.mov", "x");
    std::filesystem::create_symlink(outside.path(), dir / "linked-folder");
    std::filesystem::create_symlink(dir / "keep.mov", dir / "A/link.mov");
    std::filesystem::create_symlink(dir / "nowhere", dir / "A/dangling.mov");
    // A named pipe is neither a regular file nor a folder, so it must get no row; the summary
    // below does not count it as skipped either.
    ASSERT_EQ(::mkfifo((dir / "A/pipe").c_str(), 0600), 0);

    const ScanSummary summary = scan();
    std::vector<std::string> indexed;
    for (const auto& [path, ignored] : rows()) {
        indexed.push_back(path);
    }
    EXPECT_EQ(indexed, (std::vector<std::string>{"A/.tsvo-copy-0123456789ABCDEF0123456789ABCDEF",
                                                 "A/.tsvo-copy-0123456789abcdef0123456789abcdef.mov",
                                                 "A/.tsvo.initializing-0123/kept.mov", "A/keep.wav", "keep.mov"}));
    // The folders are the root, A and A/.tsvo.initializing-0123. Only the name with the byte 0xff
    // counts as skipped; links, the pipe, "._" files, the leftover copy and the project's own
    // folders are passed over without being counted.
    EXPECT_EQ(summary.files, 5);
    EXPECT_EQ(summary.folders, 3);
    EXPECT_EQ(summary.skipped, 1);
}

TEST_F(ScannerTest, NamesThatAreNotUtf8AreLeftOutAndReported)
{
    file("caf\xe9.wav");
    file("Reel\xff/A001.mov");
    file("Reel\xff/deeper/A002.mov");
    file("ok.wav");

    const ScanSummary summary = scan();
    EXPECT_EQ(summary.files, 1);
    // One for the file in the root and one for the folder. The two files below that folder add
    // nothing to the count.
    EXPECT_EQ(summary.skipped, 2);
    std::vector<std::string> reported;
    for (const auto& candidate : events->recent(project, 100)) {
        if (candidate.message == "Asset skipped during scan") {
            EXPECT_EQ(candidate.level, "WARNING");
            EXPECT_EQ(candidate.context["error"], "The name is not valid UTF-8.");
            // The reported path spells an invalid byte as a backslash, an x and two hex digits,
            // since JSON text has to be valid Unicode. The single byte 0xff thus turns into four
            // characters.
            reported.push_back(candidate.context["relative_path"].get<std::string>());
        }
    }
    std::sort(reported.begin(), reported.end());
    // One event per entry: the folder stands for everything below it.
    EXPECT_EQ(reported, (std::vector<std::string>{"Reel\\xff", "caf\\xe9.wav"}));
}

TEST_F(ScannerTest, TimesBeyondSixtyFourBitNanosecondsSaturateAndStayStable)
{
    file("future/late.mov");
    file("future/later.mov");
    file("future/now.mov");
    // 10^10 s is in 2286, beyond what 64-bit nanoseconds hold.
    const timespec late[2] = {{0, UTIME_OMIT}, {10'000'000'000, 0}};
    // Signed 64-bit nanoseconds end at 9,223,372,036 s, in the year 2262. A second time past that
    // point, different from the first, shows that both end up at the same largest value instead of
    // wrapping round.
    const timespec later[2] = {{0, UTIME_OMIT}, {12'000'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "future/late.mov").c_str(), late, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "future/later.mov").c_str(), later, 0), 0);
    // An ordinary file in the same folder has to keep its exact time next to the two saturated
    // ones.
    const std::int64_t now_ns = mtime_ns(dir / "future/now.mov");

    scan();
    // The path is pasted into the SQL text, so it must not contain a single quote, and its row has
    // to exist because the result is dereferenced directly.
    const auto modified = [&](const std::string& path) {
        return (*row("SELECT modified_ns FROM assets WHERE relative_path = '" + path + "'"))[0].as_int();
    };
    EXPECT_EQ(modified("future/late.mov"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(modified("future/later.mov"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(modified("future/now.mov"), now_ns);
    std::vector<std::string> reported;
    for (const auto& candidate : events->recent(project, 100)) {
        if (candidate.message == "Asset time out of range") {
            EXPECT_EQ(candidate.level, "WARNING");
            reported.push_back(candidate.context["relative_path"].get<std::string>());
        }
    }
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{"future/late.mov", "future/later.mov"}));

    // The signature uses the same saturated times, so nothing looks changed.
    take_rewrites();
    const std::string signature = folder_signature("future");
    scan();
    EXPECT_TRUE(take_rewrites().empty());
    EXPECT_EQ(folder_signature("future"), signature);
}

TEST_F(ScannerTest, ASecondScanWaitsForTheProjectLockAndRefusesWhenItStaysHeld)
{
    file("a.mov");
    // The number given to the connection factory decides how long a scan waits for the project
    // lock. The small one runs out while the holder keeps the lock; the large one leaves time for
    // it to be released or for a cancel.
    const ScannerService impatient(db::ConnectionFactory(0.2), history, events);
    const ScannerService patient(db::ConnectionFactory(5.0), history, events);
    {
        // The first promise tells the test that the lock is taken, the second tells the holder to
        // let go. Without the first, the scan could reach the lock before the holder and simply
        // run.
        std::promise<void> held;
        std::promise<void> release;
        std::thread holder([&] {
            const db::ProjectOperationLock lock(project, 1s);
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        try {
            impatient.scan(project);
            // ADD_FAILURE records the failure and goes on. FAIL would return from the test with
            // the holder thread still joinable, and destroying such a thread ends the whole
            // process.
            ADD_FAILURE() << "the scan ran while the project was locked";
        } catch (const FileVexoError& refused) {
            EXPECT_STREQ(refused.what(), "Another operation is already changing this project.");
        }
        // The operator's cancel ends the wait.
        EXPECT_THROW(patient.scan(project, {}, [] { return true; }), OperationCancelled);
        // The holder uses both promises by reference, so it has to be released and joined before
        // they go out of scope.
        release.set_value();
        holder.join();
    }
    // Refused before writing anything.
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM scan_runs"), 0);
    EXPECT_EQ(scalar("history.db", "SELECT COUNT(*) FROM operations"), 0);

    // A holder that lets go within the wait is waited for.
    std::promise<void> held;
    std::thread holder([&] {
        const db::ProjectOperationLock lock(project, 1s);
        held.set_value();
        std::this_thread::sleep_for(150ms);
    });
    held.get_future().wait();
    EXPECT_EQ(patient.scan(project).files, 1);
    holder.join();
}

TEST_F(ScannerTest, RunsLeftRunningByAKilledProcessAreClosedByTheNextScan)
{
    file("a.mov");
    // What a scan killed mid-way leaves, next to running work of a kind
    // that does not take the project lock.
    const QString killed = history->begin(project, "scan", "Incremental project scan started");
    const QString unlocked = history->begin(project, "report", "Report");
    execute("INSERT INTO scan_runs(started_at, status) VALUES ('2026-01-01T00:00:00.000Z', 'running')");

    scan();
    const auto closed = history->find_operation(project, killed);
    EXPECT_EQ(closed->status, "failed");
    EXPECT_EQ(closed->error_message, "Interrupted before it finished.");
    EXPECT_TRUE(closed->completed_at.has_value());
    // A scan holds the project lock, so an earlier operation that needs the same lock and still
    // says "running" cannot be alive. That conclusion does not hold for a report, which may be at
    // work at this moment and has to be left alone.
    EXPECT_EQ(history->find_operation(project, unlocked)->status, "running");
    // The row inserted by hand has the lowest id, so this picks it and not the run of the scan
    // that closed it.
    const auto old_run = row("SELECT status, error, completed_at FROM scan_runs ORDER BY id LIMIT 1");
    EXPECT_EQ((*old_run)[0].as_string(), "failed");
    EXPECT_EQ((*old_run)[1].as_string(), "Interrupted before it finished.");
    EXPECT_FALSE((*old_run)[2].is_null());
    EXPECT_EQ(scalar("asset.db", "SELECT COUNT(*) FROM scan_runs WHERE status = 'completed'"), 1);

    const auto warning = event("Interrupted operation closed");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, "WARNING");
    EXPECT_EQ(warning->module, "Project Vexo");
    EXPECT_EQ(warning->context["serial"], killed.toStdString());
    EXPECT_EQ(warning->context["kind"], "scan");
}

TEST_F(ScannerTest, SignatureCoversSubfoldersThenFilesInCodePointOrder)
{
    std::filesystem::create_directories(dir / "S/one");
    std::filesystem::create_directories(dir / "S/two");
    // UTF-16 order would put the emoji (a surrogate pair) before U+FF01.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"b.txt", "1"}, {"B.txt", "22"}, {"\xc3\xa9.txt", "333"}, {"\xef\xbc\x81.txt", "4444"},
        {"\xf0\x9f\x98\x80.txt", "55555"}};
    // The contents are one to five bytes long, so each file has a size of its own and a mix-up
    // between entries would change the expected text.
    for (const auto& [name, content] : files) {
        file("F/" + name, content);
    }
    std::filesystem::create_directories(dir / "F/sub");
    // The link must leave no trace, neither in the signature nor in the file count checked below.
    std::filesystem::create_symlink(dir / "F/b.txt", dir / "F/link.txt");

    scan();
    // The length is passed because the text contains NUL bytes, where a plain C string would end.
    // Each part is "D:", the name and a NUL: 6 bytes for "one" and 6 for "two", 12 together.
    EXPECT_EQ(folder_signature("S"), sha256_hex(std::string("D:one\0D:two\0", 12)));
    std::string expected("D:sub\0", 6);
    // UTF-8 bytes sort in the same order as code points, which gives B, b, U+00E9, U+FF01,
    // U+1F600. Each file adds "F:", name, size and time in nanoseconds, separated by colons and
    // closed by a NUL; the subfolder comes before all of them.
    for (const std::string name : {"B.txt", "b.txt", "\xc3\xa9.txt", "\xef\xbc\x81.txt", "\xf0\x9f\x98\x80.txt"}) {
        const auto size = std::filesystem::file_size(dir / "F" / name);
        expected += "F:" + name + ":" + std::to_string(size) + ":" + std::to_string(mtime_ns(dir / "F" / name));
        expected.push_back('\0');
    }
    EXPECT_EQ(folder_signature("F"), sha256_hex(expected));
    const auto counts = row("SELECT file_count, total_bytes FROM folder_index WHERE relative_path = 'F'");
    // Five files with 1 + 2 + 3 + 4 + 5 = 15 bytes; the subfolder and the link do not count.
    EXPECT_EQ((*counts)[0].as_int(), 5);
    EXPECT_EQ((*counts)[1].as_int(), 15);

    std::filesystem::create_directories(dir / "S/three");
    scan();
    // The new folder sorts between the other two, as "th" comes before "tw". The length is 6 + 8 +
    // 6 = 20 bytes.
    EXPECT_EQ(folder_signature("S"), sha256_hex(std::string("D:one\0D:three\0D:two\0", 20)));
}

TEST(ScanFileNames, ExtensionsFollowTheLastDotAndSkipLeadingDots)
{
    // The expected values follow one pattern: pass over leading dots, then take what starts at the
    // last dot of the rest, in lower case. "..x" leaves "x", which has no dot and so no extension;
    // ".a.B" leaves "a.B" and gives ".b"; "name." gives a lone dot. The last case shows that
    // lower-casing reaches beyond ASCII.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"clip.MOV", ".mov"}, {"a.tar.gz", ".gz"}, {".hidden", ""}, {"..x", ""},      {"name.", "."},
        {"noext", ""},        {"...", ""},         {"x.", "."},     {".a.B", ".b"}, {"T.\xc3\x96V", ".\xc3\xb6v"}};
    for (const auto& [name, extension] : cases) {
        EXPECT_EQ(scan::extension_of(name), extension) << name;
    }
}

TEST_F(ScannerTest, RecentAssetsListsPresentFirstByFolderAndNameWithTheirTypes)
{
    file("b/z.txt");
    file("a/y.r3d");
    file("a/gone.txt");
    file("clip.MOV");
    file("a/.hidden");
    scan();
    // Removed after the first scan, so that the second finds a row to mark missing instead of
    // never having seen the file.
    std::filesystem::remove(dir / "a/gone.txt");
    scan();

    const auto assets = scanner.recent_assets(project);
    std::vector<QString> order;
    for (const auto& asset : assets) {
        order.push_back(asset.relative_path);
    }
    // Present files go by folder and then by name, with the root's empty path first. By that order
    // alone a/gone.txt would come third, before a/y.r3d; being missing moves it behind b/z.txt.
    EXPECT_EQ(order, (std::vector<QString>{"clip.MOV", "a/.hidden", "a/y.r3d", "b/z.txt", "a/gone.txt"}));
    EXPECT_EQ(assets[0].extension, ".mov");
    EXPECT_EQ(assets[0].mime_type, "video/quicktime");
    EXPECT_EQ(assets[0].parent_path, "");
    EXPECT_EQ(assets[1].extension, "");
    // An extension without a known type gives no type at all, not a general fallback.
    EXPECT_EQ(assets[2].mime_type, std::nullopt);
    EXPECT_EQ(assets[3].mime_type, "text/plain");
    EXPECT_EQ(assets[3].parent_path, "b");
    EXPECT_EQ(assets[3].size, 1);
    EXPECT_FALSE(assets[4].is_present);
    // A limit of 0 still returns one row, so callers cannot use it to ask for an empty list.
    EXPECT_EQ(scanner.recent_assets(project, 0).size(), 1u);
    EXPECT_EQ(scanner.recent_assets(project, 2).size(), 2u);
}

TEST_F(ScannerTest, CancelWhilePausedReturnsPromptlyWithoutHoldingTheWriteLock)
{
    file("r1.txt");
    file("r2.txt");
    file("A/a.txt");
    file("A/gone.txt");
    scan();
    std::filesystem::remove(dir / "A/gone.txt");
    file("r3.txt");   // queued before the pause

    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable resumed;
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread operator_thread;
    bool writer_got_in = false;
    int pauses = 0;
    // The scan calls this hook once per file, on its own thread. Blocking in the fourth call stops
    // the scan with r3.txt still in the unwritten batch and A not yet finished.
    const auto wait_if_paused = [&] {
        // r1, r2, r3 of the root come first; the fourth file is A's first.
        if (++pauses != 4) {
            return;
        }
        // Tried from inside the pause: a scan that kept its write transaction open while waiting
        // for the operator would make this false.
        writer_got_in = other_writer_gets_in();
        operator_thread = std::thread([&] {
            std::this_thread::sleep_for(100ms);
            {
                // Changing the flag under the mutex keeps the wake-up from being lost. Otherwise
                // it could fall between the waiting side's check of the flag and its going to
                // sleep, and the scan would stay paused.
                const std::lock_guard lock(mutex);
                cancelled_at = std::chrono::steady_clock::now();
                cancelled = true;
            }
            resumed.notify_all();
        });
        std::unique_lock lock(mutex);
        resumed.wait(lock, [&] { return cancelled.load(); });
    };
    // The inner handler checks the message and throws the same exception on, so the outer check
    // still sees its type.
    EXPECT_THROW(
        {
            try {
                scan({}, [&] { return cancelled.load(); }, wait_if_paused);
            } catch (const OperationCancelled& error) {
                EXPECT_STREQ(error.what(), "Scan cancelled by operator.");
                throw;
            }
        },
        OperationCancelled);
    // Taken before the join, so that winding up the helper thread does not count towards the
    // measured time. The other time is written by that thread and is read only after the join.
    const auto returned = std::chrono::steady_clock::now();
    operator_thread.join();
    EXPECT_TRUE(writer_got_in);
    EXPECT_LT(returned - cancelled_at, 500ms);

    const auto run = row("SELECT status, error, scanned_files, scanned_folders FROM scan_runs ORDER BY id DESC");
    EXPECT_EQ((*run)[0].as_string(), "cancelled");
    EXPECT_EQ((*run)[1].as_string(), "Scan cancelled by operator.");
    // The file that was cancelled in its pause does not count, which leaves three. The folders are
    // the root and A, so a folder counts although its files were not all handled.
    EXPECT_EQ((*run)[2].as_int(), 3);
    EXPECT_EQ((*run)[3].as_int(), 2);
    const auto after = rows();
    // The file really is gone from the disk, but a scan that stopped early cannot tell a deleted
    // file from one it did not reach.
    EXPECT_TRUE(after.at("A/gone.txt").present);   // nothing marked missing
    EXPECT_EQ(after.count("r3.txt"), 0u);          // the waiting batch was discarded
    EXPECT_EQ(history->recent(project, 1)[0].status, "cancelled");
    const auto stopped = event("Scan cancelled by operator.");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->level, "INFO");
    EXPECT_EQ(stopped->context["files"], 3);
}

TEST_F(ScannerTest, CancelMidFolderLeavesAnIndexTheNextScanCompletes)
{
    for (int i = 0; i < 7; ++i) {
        file(std::string("r").append(std::to_string(i)).append(".txt"));
    }
    for (int i = 0; i < 3; ++i) {
        file(std::string("A/a").append(std::to_string(i)).append(".txt"));
    }
    scanner.set_batch_size(3);
    int queries = 0;
    // Two queries per file: the root's seven files, then A's first.
    EXPECT_THROW(scan({}, [&] { return ++queries == 15; }), OperationCancelled);
    const auto partial = rows();
    EXPECT_EQ(partial.size(), 6u);   // two full batches; the root's last row and its folder row were waiting
    // Without a stored signature the next scan cannot take the half-written root for an unchanged
    // folder.
    EXPECT_TRUE(folder_signature("").empty());

    const ScanSummary summary = scan();
    EXPECT_EQ(summary.files, 10);
    EXPECT_EQ(summary.missing, 0);
    const auto complete = rows();
    EXPECT_EQ(complete.size(), 10u);
    EXPECT_TRUE(std::all_of(complete.begin(), complete.end(), [](const auto& entry) { return entry.second.present; }));
    EXPECT_FALSE(folder_signature("").empty());
    EXPECT_FALSE(folder_signature("A").empty());
}

TEST_F(ScannerTest, BatchSizeIsSettableAndValidated)
{
    EXPECT_EQ(scanner.batch_size(), 1000);
    scanner.set_batch_size(7);
    EXPECT_EQ(scanner.batch_size(), 7);
    // A refused value leaves the earlier setting in force, which the next check confirms with 7
    // and not the default.
    EXPECT_THROW(scanner.set_batch_size(0), std::invalid_argument);
    EXPECT_EQ(scanner.batch_size(), 7);
}

TEST_F(ScannerTest, ProgressIsThrottledAndEndsWithComplete)
{
    for (int i = 0; i < 600; ++i) {
        // Padding the number to four digits makes the order by name the same as the order by
        // number, so the 250th file is f0249.txt.
        file(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')).toStdString());
    }
    std::vector<ScanProgress> updates;
    const auto record = [&](const ScanProgress& update) { updates.push_back(update); };
    const auto started = std::chrono::steady_clock::now();
    scan(record);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(updates.empty());
    // 600 files of one byte each in a single folder, hence the 600 both as files and as bytes.
    EXPECT_EQ(updates.back(), (ScanProgress{600, 1, 600, "Complete"}));
    // One update per 250 files allows 600 / 250 = 2.4, one per 0.35 s allows the elapsed time
    // divided by 0.35, and the 2 leaves room for the closing update and for rounding. The time is
    // measured so that a slow machine raises the limit along with the number of updates.
    EXPECT_LE(static_cast<double>(updates.size()), 600.0 / 250 + elapsed / 0.35 + 2);
    const auto at_250 = std::find_if(updates.begin(), updates.end(), [](const auto& u) { return u.files == 250; });
    ASSERT_NE(at_250, updates.end());
    EXPECT_EQ(at_250->current_path, "f0249.txt");

    updates.clear();
    scan(record);
    ASSERT_EQ(updates.size(), 1u);   // unchanged folders report nothing until the end
    EXPECT_EQ(updates[0].current_path, "Complete");
}

// b.txt vanishes between the listing and the read of its status.
class VanishingFileScanner : public ScannerService {
public:
    VanishingFileScanner(db::ConnectionFactory connect, std::shared_ptr<const HistoryService> history,
                         std::shared_ptr<const ProjectEventLog> events, std::filesystem::path vanishing)
        : ScannerService(std::move(connect), std::move(history), std::move(events)), vanishing_(std::move(vanishing))
    {
    }

protected:
    // Deletes the file right before the real status call, so that call fails with ENOENT on each
    // run instead of depending on a race. Only the last part of the path is compared, so the name
    // must occur just once in the tree.
    int read_status(int folder_fd, const char* name, struct stat* status) const override
    {
        if (vanishing_.filename() == name) {
            std::filesystem::remove(vanishing_);
        }
        return ScannerService::read_status(folder_fd, name, status);
    }

private:
    std::filesystem::path vanishing_;
};

TEST_F(ScannerTest, UnreadableFileIsSkippedWithAWarning)
{
    file("a.txt");
    file("b.txt");
    const VanishingFileScanner vanishing(connect(), history, events, dir / "b.txt");
    const ScanSummary summary = vanishing.scan(project);
    EXPECT_EQ(summary.files, 1);
    EXPECT_EQ(rows().count("b.txt"), 0u);
    const auto skipped = event("Asset skipped during scan");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->level, "WARNING");
    EXPECT_EQ(skipped->context["relative_path"], "b.txt");
    // Only a part of the message is compared, namely the system's own wording for ENOENT.
    EXPECT_NE(skipped->context["error"].get<std::string>().find("No such file"), std::string::npos);
}

TEST_F(ScannerTest, FailureMarksTheRunTheHistoryAndTheEventLog)
{
    file("a.txt");
    // The pause hook is used as a way into a running scan: the run has been recorded and a.txt
    // found, but the root's folder row is not written yet. Dropping the table there makes that
    // later write fail.
    const auto break_index = [&] { execute("DROP TABLE folder_index"); };
    EXPECT_THROW(scan({}, {}, break_index), db::SqliteError);
    const auto run = row("SELECT status, error FROM scan_runs ORDER BY id DESC");
    EXPECT_EQ((*run)[0].as_string(), "failed");
    EXPECT_NE((*run)[1].as_string().find("folder_index"), std::string::npos);
    const auto operation = history->recent(project, 1)[0];
    EXPECT_EQ(operation.status, "failed");
    // The run, the history and the event have to carry the same text, so the run's message serves
    // as the expected value for the other two.
    EXPECT_EQ(operation.error_message, QString::fromStdString((*run)[1].as_string()));
    const auto failed = event("Scan failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->level, "ERROR");
    EXPECT_EQ(failed->context["error"], (*run)[1].as_string());
}

// Takes the place of the real analysis and throws a plain std::runtime_error, which is not one of
// the project's own error types. The scan has to cope with that as well.
class ExplodingIntelligence : public IntelligenceService {
public:
    using IntelligenceService::IntelligenceService;
    std::int64_t analyze_changed_assets(const Project&, const AnalysisSink&, const AnalysisCancel&,
                                        const AnalysisProgress&) const override
    {
        throw std::runtime_error("probe exploded");
    }
};

TEST_F(ScannerTest, ClosingAnalysisRunsAfterTheScanAndItsFailureLeavesTheScanCompleted)
{
    file("A/clip.mov", "data");
    const ScannerService analysing(connect(), history, events, std::make_shared<const IntelligenceService>(connect(), events));
    analysing.scan(project);
    // A row for the clip shows that scan() ran the analysis itself; the test does not call it.
    const auto analysed = row("SELECT relative_path FROM asset_intelligence");
    ASSERT_TRUE(analysed);
    EXPECT_EQ((*analysed)[0].as_string(), "A/clip.mov");

    file("A/other.mov", "data");
    const ScannerService failing(connect(), history, events, std::make_shared<const ExplodingIntelligence>(connect(), events));
    const ScanSummary summary = failing.scan(project);
    EXPECT_EQ(summary.files, 2);
    // The analysis comes after the scan proper, so its failure ends up as a warning in the event
    // log while the run and the history entry stay completed.
    const auto run = row("SELECT status FROM scan_runs ORDER BY id DESC");
    EXPECT_EQ((*run)[0].as_string(), "completed");
    EXPECT_EQ(history->recent(project, 1)[0].status, "completed");
    const auto warning = event("Asset analysis after scan failed");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, "WARNING");
    EXPECT_EQ(warning->context["error"], "probe exploded");
}

TEST_F(ScannerTest, CancelDuringTheClosingAnalysisStoresNothingOfItAndKeepsTheScanCompleted)
{
    file("A/clip.mov", "data");
    file("A/take.wav", "data");
    const ScannerService analysing(connect(), history, events, std::make_shared<const IntelligenceService>(connect(), events));
    // The operator cancels once the walk has ended, while the analysis runs.
    bool walked = false;
    // The "Complete" update marks the end of the walk. Until then the cancel query says no, and
    // from then on yes, so the walk is left to finish and only the analysis is cancelled. The scan
    // returns its summary as usual and does not throw OperationCancelled.
    const ScanSummary summary = analysing.scan(
        project, [&](const ScanProgress& update) { walked = walked || update.current_path == "Complete"; },
        [&] { return walked; });
    EXPECT_EQ(summary.files, 2);
    EXPECT_EQ((*row("SELECT status FROM scan_runs ORDER BY id DESC"))[0].as_string(), "completed");
    // Two files were due for analysis, and neither may have a row: a cancelled analysis must not
    // leave part of its results behind.
    EXPECT_FALSE(row("SELECT relative_path FROM asset_intelligence"));
    const auto cancelled = event("Asset analysis after scan cancelled");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->level, "INFO");
}

} // namespace
} // namespace tsvo
