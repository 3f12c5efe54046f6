/*
 * Drives the folder reader directly on temporary directory trees, with a status callback in place
 * of the plain fstatat call. One test counts the callback's runs to show that reading ahead is
 * bounded; the other makes the callback fail for one name and then points a reader at a root that
 * does not exist. Listings are pulled with next(), which gives an empty optional once the tree is
 * used up.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "services/scan/folder_reader.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::scan {
namespace {

using tsvo::testing::write_file;

// The reader runs ahead of the scan by a bounded number of folders, and a
// scan that stops early stops it without waiting for the rest of the tree.
TEST(FolderReaderTest, ReadsAheadOnlyABoundedNumberOfFoldersAndStopsWhenAsked)
{
    const tsvo::testing::TempDir dir;
    for (int f = 0; f < 40; ++f) {
        write_file(dir / ("Reel" + std::to_string(f)) / "clip.mov", "x");
    }
    // Atomic because the test polls the count while the reader is still running the callback.
    std::atomic<int> reads{0};
    FolderReader reader(dir.path(), {}, [&](int folder_fd, const char* name, struct stat* status) {
        ++reads;
        return ::fstatat(folder_fd, name, status, AT_SYMLINK_NOFOLLOW);
    });
    const std::optional<FolderListing> root = reader.next();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->relative_path, "");
    EXPECT_EQ(root->signature.size(), 64u);
    // Give the reader time to fill its queue; it must stop there.
    for (int i = 0; i < 50 && reads < static_cast<int>(FolderReader::QUEUED_FOLDERS); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With one file per folder, the number of status reads stands for the number of folders read.
    // The one extra leaves room for a folder read while the queue is full.
    EXPECT_LE(reads.load(), static_cast<int>(FolderReader::QUEUED_FOLDERS) + 1);
    reader.stop();
    EXPECT_LE(reads.load(), static_cast<int>(FolderReader::QUEUED_FOLDERS) + 1);
}

TEST(FolderReaderTest, FailedStatusReadsAreListedAndARootThatCannotBeListedIsRaised)
{
    const tsvo::testing::TempDir dir;
    write_file(dir / "a.mov", "a");
    write_file(dir / "b.mov", "bb");
    FolderReader reader(dir.path(), {}, [](int folder_fd, const char* name, struct stat* status) {
        if (std::string(name) == "b.mov") {
            // The callback has to set errno along with returning -1: the listing carries that
            // number in the entry's error.
            errno = EACCES;
            return -1;
        }
        return ::fstatat(folder_fd, name, status, AT_SYMLINK_NOFOLLOW);
    });
    const std::optional<FolderListing> root = reader.next();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->entries.size(), 2u);
    EXPECT_EQ(root->entries[0].outcome, ListedEntry::Outcome::file);
    EXPECT_EQ(root->entries[0].status.size, 1);
    EXPECT_EQ(root->entries[1].outcome, ListedEntry::Outcome::unreadable);
    EXPECT_EQ(root->entries[1].error, EACCES);
    EXPECT_FALSE(reader.next());

    FolderReader missing(dir / "nowhere", {});
    try {
        // The constructor call sits outside the try block, so the error has to come from next().
        missing.next();
        FAIL() << "a missing root was not raised";
    } catch (const OsError& error) {
        EXPECT_EQ(error.error_number(), ENOENT);
    }
}

} // namespace
} // namespace tsvo::scan
