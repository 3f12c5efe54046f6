/*
 * Makes writing or publishing fail during a restore, and cancels one between items, then checks
 * what is left on disk and in the database. The faults are put in place of the file system calls
 * and strike only one item, so the item after it shows that the restore goes on. A failed item
 * must leave no partial file and must not harm an older file of the same name. A cancelled restore
 * keeps what it had finished and still closes its operation record.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "restore_fixture.hpp"
#include "utilities/file_system_calls.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using testing::Layout;
using testing::write_file;

// The path an open descriptor stands for ("" once it cannot be told).
fs::path path_of(int fd)
{
    // The error code overload does not throw. A failed lookup gives an empty path, which is not in
    // folder A, so that write goes through unharmed.
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

// What goes wrong with the files written into the destination's folder A.
enum class Fault {
    fails_mid_file,   // the device stops answering after some bytes
    full,             // the device fills up after some bytes
    denied,           // writing is refused
    corrupted,        // a write stores other bytes than it was given, and says it succeeded
    publish_fails,    // the verified file cannot be given its name
};

// Builds a set of calls that misbehaves in one way and passes the rest on to the real ones. Each
// call to this function starts with a full budget of bytes, so one case does not use up the next
// one's.
FileSystemCalls faulty_calls(Fault fault)
{
    const FileSystemCalls real = real_file_system_calls();
    // Goes by the folder and not the file name, so it also catches a file written there under a
    // temporary name before it is published.
    const auto in_folder_a = [](int fd) { return path_of(fd).parent_path().filename() == "A"; };
    // Held by shared pointer because the lambda is copied into a std::function: all copies draw on
    // the same 1500 bytes. The shot has 4000 bytes, so it always runs out part of the way.
    auto room = std::make_shared<std::atomic<std::size_t>>(1500);
    FileSystemCalls calls;
    calls.write = [=](int fd, const void* data, std::size_t size) -> ssize_t {
        if (!in_folder_a(fd)) {
            return real.write(fd, data, size);
        }
        switch (fault) {
        case Fault::fails_mid_file:
        case Fault::full: {
            const std::size_t left = room->load();
            if (left == 0) {
                errno = fault == Fault::full ? ENOSPC : EIO;
                return -1;
            }
            // Takes only what still fits, as write() may. If the caller offers 4000 bytes at once,
            // 1500 are stored and reported, and the next call finds no room and fails with errno
            // set.
            const std::size_t taken = std::min(left, size);
            room->store(left - taken);
            return real.write(fd, data, taken);
        }
        case Fault::denied:
            errno = EACCES;
            return -1;
        case Fault::corrupted: {
            // The caller's buffer is const, so a copy is changed. Flipping one bit in the middle
            // keeps the length, so a size check alone would pass and only the checksum can tell.
            std::string changed(static_cast<const char*>(data), size);
            changed[size / 2] = static_cast<char>(changed[size / 2] ^ 0x20);
            return real.write(fd, changed.data(), size);
        }
        case Fault::publish_fails:
            break;
        }
        return real.write(fd, data, size);
    };
    calls.publish = [=](const fs::path& from, const fs::path& to) {
        // Thrown before the real publish runs, so the old file has not been touched. B/Next.mov
        // has another name and is published as usual.
        if (fault == Fault::publish_fails && to.filename() == "Shot.mov") {
            throw OsError::from_errno(EIO, to.string());
        }
        real.publish(from, to);
    };
    return calls;
}

class RestoreFaultTest : public testing::RestoreFixture {};

TEST_F(RestoreFaultTest, AFailedItemLeavesNothingUnderARealNameAndTheRestoreGoesOn)
{
    const std::string take = pattern(4000, 't');
    const fs::path image = images / "card.img";
    write_image(image, 64 * 1024, {{8192, take}});
    const fs::path target = destination / "A/Shot.mov";
    // System errors are recorded with the final path, not that of a temporary file. The
    // verification failure has no path in its text.
    const std::string named = ": '" + target.string() + "'";
    struct Case {
        const char* name;
        Fault fault;
        bool carved;
        bool old_file;   // an older A/Shot.mov is in the destination (overwrite policy)
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a whole file, the device fails mid-file", Fault::fails_mid_file, false, false,
         "[Errno 5] Input/output error" + named},
        {"a carved item, the device fails mid-file", Fault::fails_mid_file, true, false,
         "[Errno 5] Input/output error" + named},
        {"a whole file, the device is full", Fault::full, false, false, "[Errno 28] No space left on device" + named},
        {"a carved item, the device is full", Fault::full, true, false, "[Errno 28] No space left on device" + named},
        {"a whole file, writing is refused", Fault::denied, false, false, "[Errno 13] Permission denied" + named},
        {"a carved item, writing is refused", Fault::denied, true, false, "[Errno 13] Permission denied" + named},
        {"a whole file fails verification over an old one", Fault::corrupted, false, true,
         "Recovered file failed size/checksum verification."},
        {"a carved item fails verification over an old one", Fault::corrupted, true, true,
         "Recovered file failed size/checksum verification."},
        {"the verified file cannot take its name over an old one", Fault::publish_fails, false, true,
         "[Errno 5] Input/output error" + named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination is emptied for every case, but the databases are not: their rows pile
        // up, so the checks below look at the newest ones.
        fs::remove_all(destination);
        fs::create_directories(destination);
        // Lists every file expected afterwards. A leftover partial file would show up as an extra
        // entry; an empty folder A would not, since folders are left out of the listing.
        Layout expected{{"B/Next.mov", "next"}};
        if (c.old_file) {
            write_file(target, "the old take");
            expected["A/Shot.mov"] = "the old take";
        }
        RecoveryCandidate item = trash_file("A/Shot.mov", take);
        if (c.carved) {
            item = carved(image, 8192, static_cast<std::int64_t>(take.size()));
            // A carved item would otherwise go below Recovered/JPG, where the faults do not
            // strike.
            item.hierarchy_relative = QStringLiteral("A/Shot.mov");
        }
        RecoveryOperationResult result;
        {
            // The inner block ends the faults before the results are read.
            const ScopedFileSystemCalls faults(faulty_calls(c.fault));
            // The failing item comes first, so Next.mov can only be there if the restore went on
            // after the failure. Its four bytes are the whole of bytes_recovered.
            result = recover({item, trash_file("B/Next.mov", "next")},
                             same_drive(c.old_file ? "overwrite" : "cancel"));
        }
        EXPECT_EQ(result.failed_files, 1);
        EXPECT_EQ(result.recovered_files, 1);
        EXPECT_EQ(result.bytes_recovered, 4);
        EXPECT_EQ(files_below(destination), expected);
        // The newest row is Next.mov, so skipping one gives the failed item. It is recorded with
        // size 0 and no checksum even when part of it had been written.
        EXPECT_EQ(rows("recovery.db", "SELECT status, destination, checksum, size, error FROM recovery_items "
                                      "ORDER BY id DESC LIMIT 1 OFFSET 1"),
                  "failed|" + target.string() + "|NULL|0|" + c.error + "\n");
        // One failed item does not fail the operation: the failure shows in the summary and in the
        // event's level.
        EXPECT_EQ(last_operation().status, "completed");
        EXPECT_EQ(last_operation().summary, "Recovered 1; skipped 0; failed 1");
        EXPECT_EQ(recovery_events().front().level, "WARNING");
    }
}

TEST_F(RestoreFaultTest, ACancelBetweenItemsKeepsWhatWasRestoredAndRecordsTheCounts)
{
    const std::vector<RecoveryCandidate> selection = {trash_file("A/First.mov", "1"), missing(QStringLiteral("X.mov")),
                                                      trash_file("B/Second.mov", "22"),
                                                      trash_file("C/Third.mov", "333")};
    int reported = 0;
    int asked = 0;
    RecoveryCallbacks callbacks;
    callbacks.progress = [&](std::int64_t, std::int64_t, const QString&) { ++reported; };
    callbacks.cancel = [&] {
        ++asked;
        // Becomes true once First.mov and Second.mov have been reported. The missing X.mov between
        // them must not add to the count, or the cancel would come before Second.mov.
        return reported == 2;
    };
    // A cancelled recover() throws and returns no result, so the counts are read from the
    // database. The flag catches a run that ends without throwing.
    bool cancelled = false;
    try {
        recover(selection, same_drive(), callbacks);
    } catch (const OperationCancelled& error) {
        cancelled = true;
        EXPECT_EQ(std::string(error.what()), "Recovery cancelled by operator.");
    }
    EXPECT_TRUE(cancelled);
    EXPECT_GT(asked, 3);
    EXPECT_EQ(files_below(destination), (Layout{{"A/First.mov", "1"}, {"B/Second.mov", "22"}}));
    // Two files in two folders, none failed, one skipped, and 1 + 2 = 3 bytes. The completion time
    // is set although the run was cut short.
    EXPECT_EQ(rows("recovery.db", "SELECT status, recovered_files, recovered_folders, failed_files, skipped_files, "
                                  "bytes_recovered, completed_at IS NOT NULL FROM recovery_operations"),
              "cancelled|2|2|0|1|3|1\n");
    // Third.mov was not reached and has no row, not even as skipped.
    EXPECT_EQ(rows("recovery.db", "SELECT candidate_id, status FROM recovery_items ORDER BY id"),
              "trash:A/First.mov|recovered\nmissing:X.mov|skipped\ntrash:B/Second.mov|recovered\n");
    EXPECT_EQ(last_operation().status, "cancelled");
    // Unlike a restore that runs to its end with a failed item, a cancelled one leaves no recovery
    // event; the history entry is its trace.
    EXPECT_TRUE(recovery_events().empty());
}

} // namespace
} // namespace tsvo
