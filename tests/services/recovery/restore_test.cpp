/*
 * Restores selections of trash, carved and missing items into a folder and checks each outcome
 * from several sides: the files on disk, the rows of recovery.db, the project's operation history
 * and its events. Tests build candidates with the fixture's helpers, pass them to recover and
 * compare what is left behind with the contents they wrote themselves. Rows pile up when a test
 * calls recover more than once, so the looped cases read the newest row by id. Bad requests and
 * clashes under Cancel surface as exceptions, while a single bad item surfaces in the counts and
 * in its own row.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "restore_fixture.hpp"
#include "services/recovery/restore_target.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/sha256.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using testing::Layout;
using testing::read_all;
using testing::write_file;

// Works out the expected checksum from the bytes the test wrote, so a damaged copy cannot pass by
// agreeing with its own recorded digest.
std::string sha256_of(const std::string& bytes)
{
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finish();
}

// Has a 64-bit type, so sizes built from it, such as 12 * MiB, are 64-bit as well.
constexpr std::int64_t MiB = 1024 * 1024;

class RestoreTest : public testing::RestoreFixture {};

// The missing item stands second of four, so the run has to skip it and still restore the two
// after it. Each later block reads another record of this same run, and they all have to agree.
TEST_F(RestoreTest, RestoresWholeAndCarvedItemsVerifiedAndRecordsEachOne)
{
    const std::string shot = pattern(3000, 'a');
    const std::string photo = pattern(5 * MiB + 11, 'p');   // more than one 4 MiB read
    const fs::path image = images / "card.img";
    // 0x100007 is 1 MiB plus 7, so the range starts on no block boundary. The photo of 5242891
    // bytes ends at 6291474, well before the image's end at 12582912, so the whole range can be
    // read.
    write_image(image, 12 * MiB, {{0x100007, photo}});
    const std::vector<RecoveryCandidate> selection = {
        trash_file("A/Shot.mov", shot),
        missing(QStringLiteral("Lost.mov")),
        carved(image, 0x100007, static_cast<std::int64_t>(photo.size())),
        trash_file("Notes.txt", "notes"),
    };
    std::vector<std::string> progress;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    RecoveryCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString& text) {
        progress.push_back(std::to_string(current) + "/" + std::to_string(total) + " " + text.toStdString());
    };
    callbacks.bytes = [&](std::uint64_t done, std::uint64_t total) { bytes.emplace_back(done, total); };

    const RecoveryOperationResult result = recover(selection, same_drive(), callbacks);

    // 3000 + 5242891 + 5 = 5245896; the missing item adds nothing.
    const std::int64_t total = 3000 + static_cast<std::int64_t>(photo.size()) + 5;
    EXPECT_EQ(result.source_drive, "/ [device 1]");
    EXPECT_EQ(result.method, "quick");
    EXPECT_EQ(result.destination, destination);
    EXPECT_EQ(result.recovered_files, 3);
    EXPECT_EQ(result.recovered_folders, 3);   // A, Recovered/JPG and the destination itself
    EXPECT_EQ(result.skipped_files, 1);
    EXPECT_EQ(result.failed_files, 0);
    EXPECT_EQ(result.bytes_recovered, total);
    EXPECT_EQ(files_below(destination), (Layout{{"A/Shot.mov", shot},
                                                {"Notes.txt", "notes"},
                                                {"Recovered/JPG/Recovered_000000100007.jpg", photo}}));
    // 2/4 is absent: the skipped item keeps its place in the numbering but sends no report.
    EXPECT_EQ(progress, (std::vector<std::string>{"1/4 Shot.mov", "3/4 Recovered_000000100007.jpg", "4/4 Notes.txt"}));
    ASSERT_FALSE(bytes.empty());
    // The last report ends exactly on the total, which holds just the three restored items, so a
    // skipped item does not leave the count short.
    EXPECT_EQ(bytes.back(), std::make_pair(static_cast<std::uint64_t>(total), static_cast<std::uint64_t>(total)));

    const QString serial = result.operation_serial;
    const std::string dest = destination.string();
    // Columns are joined with | and a null is written as NULL. The skipped row therefore has an
    // empty source but a null destination and checksum, and its size is 0. Rows follow the order
    // of the selection.
    EXPECT_EQ(rows("recovery.db", "SELECT candidate_id, source, destination, checksum, size, status, error "
                                  "FROM recovery_items ORDER BY id"),
              "trash:A/Shot.mov|" + (trash / "A/Shot.mov").string() + "|" + dest + "/A/Shot.mov|" + sha256_of(shot)
                  + "|3000|recovered|NULL\n"
                  + "missing:Lost.mov||NULL|NULL|0|skipped|Source unavailable\n"
                  + "carved:Recovered_000000100007.jpg|" + image.string() + "|" + dest
                  + "/Recovered/JPG/Recovered_000000100007.jpg|" + sha256_of(photo) + "|"
                  + std::to_string(photo.size()) + "|recovered|NULL\n"
                  + "trash:Notes.txt|" + (trash / "Notes.txt").string() + "|" + dest + "/Notes.txt|"
                  + sha256_of("notes") + "|5|recovered|NULL\n");
    // The finishing time and the duration differ from run to run, so the query turns them into
    // conditions that read 1 when they hold.
    EXPECT_EQ(rows("recovery.db", "SELECT operation_serial, scan_id, source_drive, destination, method, status, "
                                  "recovered_files, recovered_folders, failed_files, skipped_files, bytes_recovered, "
                                  "completed_at IS NOT NULL, duration_seconds >= 0 FROM recovery_operations"),
              serial.toStdString() + "|scan-1|/ [device 1]|" + dest + "|quick|completed|3|3|0|1|"
                  + std::to_string(total) + "|1|1\n");

    const OperationRecord operation = last_operation();
    EXPECT_EQ(operation.serial, serial);
    EXPECT_EQ(operation.kind, "recovery");
    EXPECT_EQ(operation.status, "completed");
    EXPECT_EQ(operation.reason, "Recovery Vexo");
    EXPECT_EQ(operation.summary, "Recovered 3; skipped 1; failed 0");
    const std::vector<OperationItem> items = history->operation_items(project, serial);
    // Three and not four: the skipped item has its row in recovery.db but no entry in the history.
    ASSERT_EQ(items.size(), 3u);
    // The source is kept as a full path behind the external:: prefix, while the target is relative
    // to the destination.
    EXPECT_EQ(items[0].source, QString::fromStdString("external::" + (trash / "A/Shot.mov").string()));
    EXPECT_EQ(items[0].target, "A/Shot.mov");
    EXPECT_EQ(items[0].size, 3000);
    EXPECT_EQ(items[0].checksum, QString::fromStdString(sha256_of(shot)));
    EXPECT_EQ(items[0].metadata, (JsonObject{{"candidate_id", "trash:A/Shot.mov"}, {"recovery_mode", "quick"}}));
    EXPECT_EQ(items[1].target, "Recovered/JPG/Recovered_000000100007.jpg");
    // The mode comes from the candidate, so this item says deep although the operation as a whole
    // is recorded as quick.
    EXPECT_EQ(items[1].metadata,
              (JsonObject{{"candidate_id", "carved:Recovered_000000100007.jpg"}, {"recovery_mode", "deep"}}));

    const std::vector<ProjectEvent> found = recovery_events();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].level, "INFO");
    EXPECT_EQ(found[0].message, "Recovery operation completed");
    // The duration cannot be known beforehand, so it is taken from the result; the event has to
    // carry the very value the caller got.
    EXPECT_EQ(found[0].context, (JsonObject{{"operation_serial", serial.toStdString()},
                                            {"source_drive", "/ [device 1]"},
                                            {"destination", dest},
                                            {"method", "quick"},
                                            {"recovered_files", 3},
                                            {"recovered_folders", 3},
                                            {"failed_files", 0},
                                            {"skipped_files", 1},
                                            {"bytes_recovered", total},
                                            {"duration_seconds", result.duration_seconds}}));
}

// The drive check comes before any work, so a refusal leaves no operation row, no history entry
// and no file behind.
TEST_F(RestoreTest, RefusesADestinationOnTheSourceDriveUnlessOverridden)
{
    const RecoveryCandidate deleted = trash_file("Shot.mov", "take one");
    RecoverOptions guarded;
    EXPECT_EQ(failure([&] { recover({deleted}, guarded); }),
              "Recovery destination is on the source drive. Choose a different drive or explicitly override the "
              "warning.");
    EXPECT_EQ(count("recovery.db", "SELECT COUNT(*) FROM recovery_operations"), 0);
    EXPECT_TRUE(history->recent(project, 10).empty());
    EXPECT_TRUE(files_below(destination).empty());

    // Candidates without a source never count as on the same drive.
    const RecoveryOperationResult lost =
        recover({missing(QStringLiteral("A.mov")), missing(QStringLiteral("B.mov"))}, guarded);
    EXPECT_EQ(lost.skipped_files, 2);
    // The query does not filter by operation. It lists just the two lost items because the refused
    // call wrote no rows.
    EXPECT_EQ(rows("recovery.db", "SELECT status, error, destination FROM recovery_items"),
              "skipped|Source unavailable|NULL\nskipped|Source unavailable|NULL\n");

    // Repeats the refused request with this flag as the only change, so the refusal above came
    // from the drive check and nothing else in the request.
    guarded.allow_same_drive = true;
    EXPECT_EQ(recover({deleted}, guarded).recovered_files, 1);
    EXPECT_EQ(read_all(destination / "Shot.mov"), "take one");
}

TEST_F(RestoreTest, RefusesABadRequestBeforeRecordingAnything)
{
    write_file(base / "a file", "x");
    const RecoveryCandidate deleted = trash_file("Shot.mov", "take one");
    struct Case {
        const char* name;
        std::vector<RecoveryCandidate> candidates;
        fs::path destination;
        // Letter case and outer blanks do not matter and one inner blank stands for the
        // underscore, as the label at the end of the test shows. Two inner blanks make the text
        // unknown.
        QString policy;
        std::string message;
    };
    // The first two cases are wrong in several ways at once, which pins the order of the checks:
    // the selection first, then the destination, then the policy. With no candidate, a missing
    // folder and the policy "nonsense", the message is still the one about the selection.
    const std::vector<Case> cases = {
        {"no candidate (checked first)", {}, base / "nowhere", "nonsense", "Select at least one recoverable item."},
        {"a missing destination", {deleted}, base / "nowhere", "nonsense",
         "Choose an existing recovery destination folder."},
        {"a file as destination", {deleted}, base / "a file", "cancel",
         "Choose an existing recovery destination folder."},
        {"an unknown policy", {deleted}, destination, "replace",
         "Choose Cancel, Skip, Rename Automatically, or Overwrite."},
        {"blanks are not folded away", {deleted}, destination, "rename  automatically",
         "Choose Cancel, Skip, Rename Automatically, or Overwrite."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverOptions options = same_drive(c.policy);
        // Set in the handler, so a call that throws nothing fails the check after the block. An
        // exception of an unrelated type is not caught here and fails the test by itself.
        bool unsafe = false;
        try {
            // Called on the service itself, because the fixture's recover takes no destination and
            // here the destination is part of the case.
            service.recover(project, c.candidates, c.destination, options);
        } catch (const UnsafeFileOperationError& error) {
            unsafe = true;
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_TRUE(unsafe);
    }
    EXPECT_EQ(count("recovery.db", "SELECT COUNT(*) FROM recovery_operations"), 0);
    EXPECT_EQ(count("recovery.db", "SELECT COUNT(*) FROM recovery_items"), 0);
    EXPECT_TRUE(history->recent(project, 10).empty());

    // The labels an operator picks are accepted.
    EXPECT_EQ(recover({deleted}, same_drive(QStringLiteral("  Rename Automatically "))).recovered_files, 1);
}

// Each policy meets the same incoming file, A/Shot.mov with the text "new take". The whole
// destination is compared afterwards, so an old file that was lost or moved somewhere unexpected
// shows up too.
TEST_F(RestoreTest, ConflictPoliciesDecideWhatHappensToAnExistingName)
{
    struct Case {
        const char* name;
        QString policy;
        // A content that starts with "-> " stands for a symbolic link to the rest of the text,
        // both when the folder is prepared and when it is listed afterwards.
        Layout before;   // in the destination
        Layout after;    // in the destination, the serial folder written as <serial>
        std::string item;   // status|destination below the destination|error
    };
    // In the first case the plain name and number 01 are both taken, so the new file gets 02.
    // Under overwrite the old file keeps its relative path below a folder named after the
    // operation, so backups of different runs do not meet.
    const std::vector<Case> cases = {
        {"rename takes the first free number", "rename_automatically",
         {{"A/Shot.mov", "old"}, {"A/Shot_recovered_01.mov", "older"}},
         {{"A/Shot.mov", "old"}, {"A/Shot_recovered_01.mov", "older"}, {"A/Shot_recovered_02.mov", "new take"}},
         "recovered|A/Shot_recovered_02.mov|NULL"},
        {"skip leaves the existing file", "Skip", {{"A/Shot.mov", "old"}}, {{"A/Shot.mov", "old"}},
         "skipped|A/Shot.mov|Existing file"},
        {"overwrite moves the old file aside", "overwrite", {{"A/Shot.mov", "old"}},
         {{"A/Shot.mov", "new take"}, {".tessivar-recovery-overwrite/<serial>/A/Shot.mov", "old"}},
         "recovered|A/Shot.mov|NULL"},
        {"overwrite treats a link as a file", "overwrite", {{"A/Shot.mov", "-> elsewhere"}},
         {{"A/Shot.mov", "new take"}, {".tessivar-recovery-overwrite/<serial>/A/Shot.mov", "-> elsewhere"}},
         "recovered|A/Shot.mov|NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the destination is emptied for each of them. The
        // database is not, which is why the item is read back as the row with the highest id.
        fs::remove_all(destination);
        fs::create_directories(destination);
        for (const auto& [relative, content] : c.before) {
            if (content.starts_with("-> ")) {
                fs::create_directories((destination / relative).parent_path());
                // Nothing named elsewhere exists, so the link dangles. A check that followed it
                // would find the name free and miss that the link itself is in the way.
                fs::create_symlink(content.substr(3), destination / relative);
            } else {
                write_file(destination / relative, content);
            }
        }
        const RecoveryOperationResult result =
            recover({trash_file("A/Shot.mov", "new take")}, same_drive(c.policy));
        Layout expected;
        for (const auto& [relative, content] : c.after) {
            std::string path = relative;
            if (const auto at = path.find("<serial>"); at != std::string::npos) {
                // 8 is the length of the text <serial>. The serial is only known once the run is
                // over, so the expected paths are completed here.
                path.replace(at, 8, result.operation_serial.toStdString());
            }
            expected[path] = content;
        }
        EXPECT_EQ(files_below(destination), expected);
        // SQL's substr counts from 1 and the slash has to go too, hence + 2. For the destination
        // /tmp/dest, 9 characters long, the slash is character 10 and the relative path starts at
        // 11.
        const std::string item = rows("recovery.db", "SELECT status, substr(destination, "
                                                         + std::to_string(destination.string().size() + 2)
                                                         + "), error FROM recovery_items ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(item, c.item + "\n");
    }
}

// Overwrite may move a file or link aside but not a folder. The clash is counted against its own
// item, the folder keeps its content and the next item is still restored.
TEST_F(RestoreTest, AFolderInTheWayUnderOverwriteFailsOnlyItsItem)
{
    write_file(destination / "A/Shot.mov/inside.txt", "keep me");
    const RecoveryOperationResult result =
        recover({trash_file("A/Shot.mov", "take"), trash_file("B/Next.mov", "next")}, same_drive("overwrite"));
    EXPECT_EQ(result.failed_files, 1);
    EXPECT_EQ(result.recovered_files, 1);
    // The 2 are A and B. A target's folder counts even when its item then fails, while the
    // destination itself counts only when a file goes directly into it.
    EXPECT_EQ(result.recovered_folders, 2);
    EXPECT_EQ(files_below(destination), (Layout{{"A/Shot.mov/inside.txt", "keep me"}, {"B/Next.mov", "next"}}));
    EXPECT_EQ(rows("recovery.db", "SELECT status, error FROM recovery_items ORDER BY id"),
              "failed|[Errno 21] Is a directory: '" + (destination / "A/Shot.mov").string() + "'\nrecovered|NULL\n");
    // One failed item is enough to raise the level from INFO to WARNING, although the run went
    // through to its end.
    EXPECT_EQ(recovery_events().front().level, "WARNING");
}

// Under Cancel a clash ends the whole run with an exception instead of failing one item. What was
// restored before it stays on disk and stays recorded, and the items after it are not tried.
TEST_F(RestoreTest, AClashUnderCancelStopsTheRestoreAndKeepsWhatWasRestored)
{
    // The clash is with the third of four items, so there is something before it to keep and
    // something after it to leave out.
    write_file(destination / "C/Third.mov", "already here");
    const std::vector<RecoveryCandidate> selection = {trash_file("A/First.mov", "1"),
                                                      trash_file("B/Second.mov", "22"),
                                                      trash_file("C/Third.mov", "333"),
                                                      trash_file("D/Fourth.mov", "4444")};
    bool unsafe = false;
    try {
        recover(selection);
    } catch (const UnsafeFileOperationError& error) {
        unsafe = true;
        EXPECT_EQ(std::string(error.what()), "Recovery destination already contains: C/Third.mov");
    }
    EXPECT_TRUE(unsafe);
    EXPECT_EQ(files_below(destination),
              (Layout{{"A/First.mov", "1"}, {"B/Second.mov", "22"}, {"C/Third.mov", "already here"}}));
    // The failed operation is still closed with its real counts: A and B as folders and 1 + 2 = 3
    // bytes. The clash itself is not counted as a failed file.
    EXPECT_EQ(rows("recovery.db", "SELECT status, recovered_files, recovered_folders, failed_files, skipped_files, "
                                  "bytes_recovered, completed_at IS NOT NULL FROM recovery_operations"),
              "failed|2|2|0|0|3|1\n");
    // Just the two restored items have rows; neither the clashing item nor the one after it is
    // recorded.
    EXPECT_EQ(count("recovery.db", "SELECT COUNT(*) FROM recovery_items"), 2);
    const OperationRecord operation = last_operation();
    EXPECT_EQ(operation.status, "failed");
    // Still names the four selected items, not the counts that the summary of a completed run
    // gives. The reason for the stop is in the error message.
    EXPECT_EQ(operation.summary, "Recover 4 item(s)");
    EXPECT_EQ(operation.error_message, "Recovery destination already contains: C/Third.mov");
    // A stopped run reaches its caller through the exception and writes no recovery event, unlike
    // a run that ends with failed items.
    EXPECT_TRUE(recovery_events().empty());
}

// Covers both kinds of source, since each has a folder to drop: Deep/Down for the trash file and
// Recovered/JPG for the carved one.
TEST_F(RestoreTest, WithoutHierarchyEveryFileLandsInTheDestinationUnderItsRecoveredName)
{
    RecoveryCandidate renamed = trash_file("Deep/Down/clip.mov", "clip");
    renamed.recovered_name = QStringLiteral("Clip 01.mov");
    const fs::path image = images / "card.img";
    write_image(image, MiB, {{512, "JPEGDATA"}});
    RecoverOptions flat = same_drive();
    flat.preserve_hierarchy = false;
    const RecoveryOperationResult result = recover({renamed, carved(image, 512, 8)}, flat);
    // The carved range starts at 512 here and the name is unchanged, so the restore takes the name
    // from the candidate and does not build it from the offset.
    EXPECT_EQ(files_below(destination),
              (Layout{{"Clip 01.mov", "clip"}, {"Recovered_000000100007.jpg", "JPEGDATA"}}));
    // Every file lands directly in the destination, so the destination is the one folder counted.
    EXPECT_EQ(result.recovered_folders, 1);
}

// Each case must end as a failed item, not as an exception, and must leave nothing behind. The
// last checks look at the destination and at the places a wrong target would reach.
TEST_F(RestoreTest, AnItemThatCannotBeRestoredSafelyFailsAloneAndWritesNothingOutside)
{
    const fs::path outside = made(base / "outside");
    fs::create_symlink(outside, destination / "escape");
    fs::create_directories(destination / "Inner");
    // The counterpart of the escape link. What decides is where a link leads, not that the path
    // passes through one, so a target below this link is accepted.
    fs::create_symlink("Inner", destination / "inner-link");
    const fs::path image = images / "card.img";
    // The image ends at 4096, so the range of 8000 bytes from 1000 would have to reach 9000. Only
    // 3096 of its bytes exist, and the item must not be left as a partial file.
    write_image(image, 4096, {{1000, "data"}});
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a restore
    // that did so before looking at the file type would hang the test.
    ASSERT_EQ(::mkfifo((trash / "pipe.mov").c_str(), 0644), 0);

    struct Case {
        const char* name;
        RecoveryCandidate candidate;
        std::string error;   // empty: restored
    };
    // Pairs a good source with a chosen target path, so a failure can only come from the path.
    const auto at = [&](const QString& relative) {
        RecoveryCandidate candidate = trash_file("Shot.mov", "take");
        candidate.hierarchy_relative = relative;
        return candidate;
    };
    RecoveryCandidate pipe = trash_file("Shot.mov", "take");
    pipe.source_path = QString::fromStdString((trash / "pipe.mov").string());
    const std::string outside_message = "Recovery target is outside the destination folder: ";
    // A/../../x.mov enters A, returns to the destination and then leaves it, so looking at the
    // first part alone would not catch it. The overwrite folder lies inside the destination but is
    // refused as well, since it is where files moved aside are kept.
    const std::vector<Case> cases = {
        {"climbing out", at("../x.mov"), outside_message + "../x.mov"},
        {"climbing out midway", at("A/../../x.mov"), outside_message + "A/../../x.mov"},
        {"an absolute path", at(QString::fromStdString(outside.string() + "/x.mov")),
         outside_message + outside.string() + "/x.mov"},
        {"a link that leaves", at("escape/x.mov"), outside_message + "escape/x.mov"},
        {"the overwrite folder", at(".tessivar-recovery-overwrite/x.mov"),
         outside_message + ".tessivar-recovery-overwrite/x.mov"},
        {"a link that stays inside", at("inner-link/x.mov"), ""},
        {"a range past the end", carved(image, 1000, 8000, "past.jpg"),
         "Source ended before the carved range was complete."},
        {"a length of 0", carved(image, 1000, 0, "empty.jpg"), "The carved item has no recoverable byte range."},
        {"an offset of -1", carved(image, -1, 4, "before.jpg"), "The carved item has no recoverable byte range."},
        {"a whole-file source that is a FIFO", pipe, "The recovery source is not a regular file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecoveryOperationResult result = recover({c.candidate});
        EXPECT_EQ(result.failed_files, c.error.empty() ? 0 : 1);
        const std::string item = rows("recovery.db", "SELECT status, error FROM recovery_items ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(item, c.error.empty() ? "recovered|NULL\n" : "failed|" + c.error + "\n");
    }
    // The file restored through inner-link is listed once, under Inner, because links are listed
    // as links and not entered. No past.jpg, empty.jpg or before.jpg may appear.
    EXPECT_EQ(files_below(destination), (Layout{{"escape", "-> " + outside.string()},
                                                {"inner-link", "-> Inner"},
                                                {"Inner/x.mov", "take"}}));
    EXPECT_TRUE(files_below(outside).empty());
    EXPECT_FALSE(fs::exists(base / "x.mov"));
}

TEST_F(RestoreTest, ANameTakenWhilePublishingMovesOnToTheNextFreeName)
{
    // Someone else creates the file's name just before it is published.
    const FileSystemCalls real = real_file_system_calls();
    FileSystemCalls racing;
    // The name is free when the restore picks it and taken when it publishes, so publishing has to
    // refuse an existing name instead of replacing it. Only Shot.mov is planted, so the second
    // try, with Shot_recovered_01.mov, goes through.
    racing.publish = [&](const fs::path& from, const fs::path& to) {
        if (to.filename() == "Shot.mov") {
            write_file(to, "someone else's");
        }
        real.publish(from, to);
    };
    RecoveryOperationResult result;
    {
        // The replacement lasts for this block only, which is why the result is declared outside
        // it.
        const ScopedFileSystemCalls calls(racing);
        result = recover({trash_file("Shot.mov", "mine")}, same_drive("rename_automatically"));
    }
    EXPECT_EQ(result.recovered_files, 1);
    EXPECT_EQ(files_below(destination),
              (Layout{{"Shot.mov", "someone else's"}, {"Shot_recovered_01.mov", "mine"}}));
    // The history has to name the file that was finally published, not the name tried first.
    EXPECT_EQ(history->operation_items(project, result.operation_serial).at(0).target, "Shot_recovered_01.mov");
}

TEST(AutomaticNameTest, KeepsTheSuffixAndCountsWithAtLeastTwoDigits)
{
    struct Case {
        const char* target;
        int number;
        const char* name;
    };
    // The number goes before the last suffix only, so archive.tar.gz is split into archive.tar and
    // .gz. A leading dot starts a name and not a suffix, so .hidden gets the number at its end.
    // Two digits are a minimum: 3 gives 03 and 100 stays 100.
    const std::vector<Case> cases = {
        {"A/Scene 01.mov", 1, "A/Scene 01_recovered_01.mov"},
        {"Scene 01.mov", 99, "Scene 01_recovered_99.mov"},
        {"Scene 01.mov", 100, "Scene 01_recovered_100.mov"},
        {"archive.tar.gz", 2, "archive.tar_recovered_02.gz"},
        {"README", 3, "README_recovered_03"},
        {".hidden", 1, ".hidden_recovered_01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(recovery::automatic_name(c.target, c.number), fs::path(c.name));
    }
}

} // namespace
} // namespace tsvo
