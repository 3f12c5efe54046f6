/*
 * Exercises copying, moving and digesting files on a real file system, including runs in which
 * chosen system calls fail, stop short or damage data. Faults enter through a FileSystemCalls
 * value whose members stand in for single calls; a ScopedFileSystemCalls object puts it in force
 * for its scope, so it has to be built before the operation under test. Most checks then look at
 * the error thrown, the content of the files and the names left in the target's folder, because a
 * forgotten temporary counts as a failure as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace {

namespace fs = std::filesystem;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// Lower-case hex is the form that copies and moves return, even when the expected digest was
// passed in upper case.
const std::string CLIP_SHA256 = "67905ad3cc2dd52b1f5f6a6d2814de0396618b29b4238b9af5207aeb69936e6d";   // of "clip"

// A file that cannot be opened reads as an empty string, so comparing it with non-empty content
// fails without an exception.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in a folder, hidden ones included.
std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Two whole blocks and a last one of one byte: the smallest file copied
// and digested on threads of their own.
const std::string& blocks_and_one()
{
    // Built once on first use and handed out by reference, since several tests and table rows ask
    // for it.
    static const std::string data = [] {
        std::string bytes(2 * tsvo::VERIFIED_BLOCK_SIZE + 1, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // 251 shares no factor with a power of two, so with such a block size the two whole
            // blocks start at different bytes, and swapping or repeating one changes the digest.
            bytes[i] = static_cast<char>(i % 251);
        }
        return bytes;
    }();
    return data;
}
const char* const BLOCKS_AND_ONE_SHA256 = "0e060c393a4a670e1b7d48e0cd88cc75c5071866690c80c1dfd70807b02c191a";

// Runs `action` and returns what it threw, so one table can hold refusals
// of several kinds.
struct Thrown {
    std::string kind;   // "OsError", "UnsafeFileOperationError", "OperationCancelled" or "nothing"
    std::string message;
    // Stays 0 unless an OsError was caught; rows for the other kinds expect that 0.
    int error_number = 0;
};

// Exceptions of any other type leave this function, so they are never mistaken for "nothing".
Thrown thrown_by(const std::function<void()>& action)
{
    try {
        action();
    } catch (const tsvo::OsError& error) {
        return {"OsError", error.what(), error.error_number()};
    } catch (const tsvo::UnsafeFileOperationError& error) {
        return {"UnsafeFileOperationError", error.what()};
    } catch (const tsvo::OperationCancelled& error) {
        return {"OperationCancelled", error.what()};
    }
    return {"nothing"};
}

// A write that stores at most `limit` bytes in all, then fails like a full disk.
std::function<ssize_t(int, const void*, std::size_t)> disk_full_after(std::size_t limit)
{
    // Copying a std::function copies the lambda, so the count lives behind a shared pointer and
    // all copies draw on the same budget.
    auto written = std::make_shared<std::size_t>(0);
    return [written, limit](int fd, const void* data, std::size_t size) -> ssize_t {
        if (*written >= limit) {
            errno = ENOSPC;
            return -1;
        }
        // With a limit of 3, a write of 4 bytes stores 3 and returns 3, and the next one fails
        // with ENOSPC. The code under test therefore has to go on after a short write to meet the
        // error at all.
        const ssize_t done = ::write(fd, data, std::min(size, limit - *written));
        if (done > 0) {
            *written += static_cast<std::size_t>(done);
        }
        return done;
    };
}

// A write path that silently flips the first byte of every write.
ssize_t corrupting_write(int fd, const void* data, std::size_t size)
{
    // The caller's buffer stays as it was, so a digest taken from it still describes the right
    // content and only reading the target back can reveal the damage.
    std::string copy(static_cast<const char*>(data), size);
    // Flipping one bit always changes the byte and keeps the length: "clip" is stored as "Clip",
    // which a comparison of sizes would accept.
    copy[0] = static_cast<char>(copy[0] ^ 0x20);
    return ::write(fd, copy.data(), size);
}

// Reports failure the way POSIX calls do, through errno and -1, in a single expression that a stub
// can return.
int fails_with(int error)
{
    errno = error;
    return -1;
}

// A volume the source cannot be hard-linked from (another file system).
int cross_device_link(const char*, const char*)
{
    return fails_with(EXDEV);
}

// Each row says what lies at the target beforehand, which calls are faulty, what to run and which
// refusal to expect. Afterwards the source must be unchanged and the target's folder must hold
// exactly what the row put there, with no temporary beside it.
TEST(VerifiedFiles, RefusalsAndFailuresLeaveTheSourceAndNothingHalfDoneAtTheTarget)
{
    enum class Target { absent, untouched_file, untouched_folder, dangling_link };
    struct Case {
        const char* name;
        Target target;
        tsvo::FileSystemCalls faults;
        std::function<void(const fs::path& source, const fs::path& target)> act;
        std::string kind;
        std::string message;   // "" for OsError: the system's text for `error_number` and the path
        int error_number;
        bool names_source = false;   // that path is the source's, not the target's
        bool large = false;          // the source is blocks_and_one(), not "clip"
    };
    const auto move = [](const fs::path& s, const fs::path& t) { tsvo::move_file_no_replace(s, t); };
    const auto copy = [](const fs::path& s, const fs::path& t) { tsvo::copy_file_exclusive(s, t); };
    const auto verified_copy = [](const fs::path& s, const fs::path& t) {
        tsvo::copy_file_exclusive(s, t, {.read_back = true});
    };
    // Reads fail once past the first block, as on a card with a bad sector.
    const auto bad_after_first_block = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        // Seeking by 0 from SEEK_CUR asks for the descriptor's offset without moving it.
        // Sequential reads advance that offset, so the stub needs no counter: reads that start
        // inside the first block succeed, and those from VERIFIED_BLOCK_SIZE onwards give EIO.
        return ::lseek(fd, 0, SEEK_CUR) >= static_cast<off_t>(tsvo::VERIFIED_BLOCK_SIZE) ? fails_with(EIO)
                                                                                         : ::read(fd, buffer, size);
    };
    const std::string taken = "A file already exists at the destination: target.mov";
    const std::string unverified = "Destination verification failed; source was preserved.";
    // Rows that name only some members in their braces leave the others at the same defaults as
    // here.
    const tsvo::FileSystemCalls real{};

    // An occupied target is an UnsafeFileOperationError for a move but a plain EEXIST for a copy.
    // A dangling link counts as occupied, which a check that follows links would miss. In the
    // write-protected row only source.mov refuses removal, so the finished target can still be
    // withdrawn, and the error names the source.
    const Case cases[] = {
        {"move onto a file", Target::untouched_file, real, move, "UnsafeFileOperationError", taken},
        {"move onto a dangling link", Target::dangling_link, real, move, "UnsafeFileOperationError", taken},
        {"move with a wrong expected digest", Target::absent, real,
         [](const fs::path& s, const fs::path& t) { tsvo::move_file_no_replace(s, t, std::string(64, 'a')); },
         "OsError", unverified, EIO},
        {"move of a symbolic link", Target::absent, real,
         [](const fs::path& s, const fs::path& t) {
             fs::create_symlink(s, s.parent_path() / "link.mov");
             tsvo::move_file_no_replace(s.parent_path() / "link.mov", t);
         },
         "UnsafeFileOperationError", "Only regular project files can be renamed safely."},
        {"move by copy whose target reads back different", Target::absent,
         {.write = corrupting_write, .link = cross_device_link}, move, "OsError", unverified, EIO},
        {"move by copy from a write-protected card", Target::absent,
         {.link = cross_device_link,
          .unlink = [](const char* path) { return fs::path(path).filename() == "source.mov" ? fails_with(EROFS)
                                                                                             : ::unlink(path); }},
         move, "OsError", "", EROFS, true},
        {"copy onto a file", Target::untouched_file, real, copy, "OsError", "", EEXIST},
        {"copy onto a folder", Target::untouched_folder, real, copy, "OsError", "", EEXIST},
        {"copy onto a dangling link", Target::dangling_link, real, copy, "OsError", "", EEXIST},
        {"copy of a FIFO", Target::absent, real,
         [](const fs::path& s, const fs::path& t) {
             // Opening a FIFO for reading normally blocks until a writer comes, so its type has to
             // be found out without such an open, or this row would hang.
             const fs::path fifo = s.parent_path() / "pipe";
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
             tsvo::copy_file_exclusive(fifo, t);
         },
         "UnsafeFileOperationError", "Only regular files can be copied safely: pipe"},
        {"copy onto a disk that fills up", Target::absent, {.write = disk_full_after(3)}, copy, "OsError", "", ENOSPC},
        {"copy from a card that stops answering", Target::absent,
         {.read = [](int, void*, std::size_t) -> ssize_t { return fails_with(EIO); }}, copy, "OsError", "", EIO,
         true},
        {"copy whose sync fails", Target::absent, {.fsync = [](int) { return fails_with(EIO); }}, copy, "OsError",
         "", EIO},
        {"copy whose target appears before publication", Target::untouched_file,
         {.publish =
              [](const fs::path& from, const fs::path& to) {
                  write_file(to, "theirs");
                  tsvo::publish_no_replace(from, to);
              }},
         copy, "OsError", "", EEXIST},
        {"copy cancelled", Target::absent, real,
         [](const fs::path& s, const fs::path& t) {
             tsvo::copy_file_exclusive(s, t, {.cancel = [] { return true; }});
         },
         "OperationCancelled", "Copy cancelled by operator."},
        {"verified copy whose target reads back different", Target::absent, {.write = corrupting_write},
         verified_copy, "OsError", unverified, EIO},
        {"large verified copy whose target reads back different", Target::absent, {.write = corrupting_write},
         verified_copy, "OsError", unverified, EIO, false, true},
        {"large verified copy onto a disk that fills up mid-way", Target::absent,
         {.write = disk_full_after(tsvo::VERIFIED_BLOCK_SIZE + 5)}, verified_copy, "OsError", "", ENOSPC, false,
         true},
        {"large verified copy from a card that fails mid-way", Target::absent, {.read = bad_after_first_block},
         verified_copy, "OsError", "", EIO, true, true},
        {"large verified copy cancelled after its first block", Target::absent, real,
         [](const fs::path& s, const fs::path& t) {
             // The first question is answered no and the second yes, so the cancel arrives when
             // the copy is already under way and its partial data has to be removed.
             int asked = 0;
             tsvo::copy_file_exclusive(s, t, {.cancel = [&asked] { return ++asked > 1; }, .read_back = true});
         },
         "OperationCancelled", "Copy cancelled by operator.", 0, false, true},
    };

    const TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row keeps one row's leftovers from affecting the next.
        const fs::path root = dir / std::to_string(index++);
        const fs::path source = root / "cards" / "source.mov";
        const fs::path target = root / "shoot" / "target.mov";
        const std::string content = c.large ? blocks_and_one() : "clip";
        write_file(source, content);
        fs::create_directories(target.parent_path());
        if (c.target == Target::untouched_file) {
            write_file(target, "theirs");
        } else if (c.target == Target::untouched_folder) {
            fs::create_directory(target);
        } else if (c.target == Target::dangling_link) {
            fs::create_symlink(root / "nowhere", target);
        }

        Thrown thrown;
        {
            // The inner block ends the faults before the checks below run, while thrown is
            // declared outside it to outlast them.
            const tsvo::ScopedFileSystemCalls faults(c.faults);
            thrown = thrown_by([&] { c.act(source, target); });
        }
        EXPECT_EQ(thrown.kind, c.kind);
        EXPECT_EQ(thrown.error_number, c.error_number);
        const fs::path named = c.names_source ? source : target;
        EXPECT_EQ(thrown.message, c.message.empty() ? tsvo::OsError::from_errno(c.error_number, named.string()).what()
                                                    : c.message);

        // EXPECT_TRUE on the comparison keeps a mismatch from printing whole blocks of binary
        // data.
        EXPECT_TRUE(read_file(source) == content);
        switch (c.target) {
        case Target::absent:
            // Asking for an empty folder, and not merely for a missing target, also catches
            // temporaries under names the test does not know.
            EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{});
            break;
        case Target::untouched_file:
            EXPECT_EQ(read_file(target), "theirs");
            EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"target.mov"});
            break;
        case Target::untouched_folder:
            EXPECT_TRUE(fs::is_directory(target));
            EXPECT_TRUE(fs::is_empty(target));
            EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"target.mov"});
            break;
        case Target::dangling_link:
            EXPECT_TRUE(fs::is_symlink(target));
            EXPECT_EQ(fs::read_symlink(target), root / "nowhere");
            EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"target.mov"});
            break;
        }
    }
}

// The order is watched from inside the unlink call: when the source is about to go, the stub reads
// the target and notes whether it is complete. A look at the end alone could not tell a move that
// removed the source too early.
TEST(VerifiedFiles, MovesArriveVerifiedAndTheSourceGoesOnlyAfterwards)
{
    struct Case {
        const char* name;
        tsvo::FileSystemCalls faults;
        std::string expected;
    };
    const Case cases[] = {
        {"hard link, digest taken from the source", {}, ""},
        {"hard link, expected digest in upper case",
         {},
         "67905AD3CC2DD52B1F5F6A6D2814DE0396618B29B4238B9AF5207AEB69936E6D"},
        {"copy to another file system", {.link = cross_device_link}, CLIP_SHA256},
    };
    const TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / std::to_string(index) / "A001C003.mov";
        // The index goes up only after its use here, so source and target share one numbered
        // folder.
        const fs::path target = dir / std::to_string(index++) / "Day 1" / "A001C003_graded.mov";
        write_file(source, "clip");
        fs::create_directories(target.parent_path());
        // The source may only go once the target holds the verified content.
        bool target_complete_when_source_removed = false;
        tsvo::FileSystemCalls faults = c.faults;
        faults.unlink = [&](const char* path) {
            // A move may also unlink a temporary, and those calls must not set the flag.
            if (fs::path(path) == source) {
                target_complete_when_source_removed = read_file(target) == "clip";
            }
            return ::unlink(path);
        };
        // Declared after the variables its stub refers to, so it is destroyed before them and the
        // stub cannot outlive what it uses.
        const tsvo::ScopedFileSystemCalls seam(faults);
        EXPECT_EQ(tsvo::move_file_no_replace(source, target, c.expected), CLIP_SHA256);
        EXPECT_TRUE(target_complete_when_source_removed);
        EXPECT_FALSE(tsvo::exists_no_follow(source));
        EXPECT_EQ(read_file(target), "clip");
        EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"A001C003_graded.mov"});
    }
}

// What a copy must carry over besides the content, whichever way it was made.
TEST(VerifiedFiles, CopiesKeepPermissionsNanosecondTimesAndExtendedAttributes)
{
    struct Case {
        const char* name;
        tsvo::FileSystemCalls faults;
        std::function<void(const fs::path&, const fs::path&)> act;
    };
    const auto copy = [](const fs::path& s, const fs::path& t) {
        EXPECT_EQ(tsvo::copy_file_exclusive(s, t), CLIP_SHA256);
    };
    const auto move = [](const fs::path& s, const fs::path& t) {
        EXPECT_EQ(tsvo::move_file_no_replace(s, t), CLIP_SHA256);
        EXPECT_FALSE(tsvo::exists_no_follow(s));
    };
    // Every other call is interrupted by a signal (Ctrl-C is caught without
    // SA_RESTART), and writes store one byte at a time.
    const auto interrupted = std::make_shared<int>(0);
    // The counter is raised before it is tested, so the first call and every second one after it
    // fail with EINTR, and an immediate retry succeeds. Both stubs share it. Storing "clip" takes
    // four successful writes, which shows that the copy resumes at the right byte. A plain int is
    // enough because so small a file is not copied on several threads.
    const tsvo::FileSystemCalls signals{
        .read = [interrupted](int fd, void* buffer, std::size_t size) -> ssize_t {
            return ++*interrupted % 2 ? fails_with(EINTR) : ::read(fd, buffer, size);
        },
        .write = [interrupted](int fd, const void* data, std::size_t) -> ssize_t {
            return ++*interrupted % 2 ? fails_with(EINTR) : ::write(fd, data, 1);
        },
    };
    const Case cases[] = {
        {"copy", {}, copy},
        {"verified copy",
         {},
         [](const fs::path& s, const fs::path& t) {
             EXPECT_EQ(tsvo::copy_file_exclusive(s, t, {.read_back = true}), CLIP_SHA256);
         }},
        {"copy through interrupted and short calls", signals, copy},
        {"move by copy to another file system", {.link = cross_device_link}, move},
        // No no-replace rename: the finished temporary is linked to the target.
        {"copy published by a link", {.publish = [](const fs::path&, const fs::path& to) {
                                          throw tsvo::OsError::from_errno(EINVAL, to.string());
                                      }},
         copy},
        // Neither: the content is written again into a target created exclusively.
        {"copy written straight to the target",
         {.link = [](const char*, const char*) { return fails_with(EPERM); },
          .publish = [](const fs::path&, const fs::path& to) { throw tsvo::OsError::from_errno(EINVAL, to.string()); }},
         copy},
    };
    // Access time comes first, then modification time. They differ in both seconds and
    // nanoseconds, so swapped or shortened values are noticed.
    const struct timespec times[2] = {{1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321}};
    const TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / std::to_string(index) / "source.wav";
        // The folders "new" and "folders" do not exist yet; copies and moves alike have to create
        // missing parents.
        const fs::path target = dir / std::to_string(index++) / "new" / "folders" / "target.wav";
        write_file(source, "clip");
        ASSERT_EQ(::chmod(source.c_str(), 02640), 0);
        // Some file systems take no user attributes; there the attribute check below is left out
        // and the rest still counts. The value is four bytes without a terminator.
        const bool with_attribute = ::setxattr(source.c_str(), "user.tsvo.reel", "A001", 4, 0) == 0;
        // The times are set after the content, because writing would move the modification time
        // again.
        ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        {
            const tsvo::ScopedFileSystemCalls seam(c.faults);
            c.act(source, target);
        }
        struct stat copied {};
        // The times are fetched before the target is read below, since that read could change its
        // access time.
        ASSERT_EQ(::stat(target.c_str(), &copied), 0);
        EXPECT_EQ(read_file(target), "clip");
        // The mask 07777 includes the set-group-ID bit of 02640; with 0777 its loss would go
        // unnoticed.
        EXPECT_EQ(copied.st_mode & 07777, 02640u);
        // Reading the source may move its access time, so a copy that looked up the times only
        // after reading could fail here.
        EXPECT_EQ(copied.st_atim.tv_sec, times[0].tv_sec);
        EXPECT_EQ(copied.st_atim.tv_nsec, times[0].tv_nsec);
        EXPECT_EQ(copied.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(copied.st_mtim.tv_nsec, times[1].tv_nsec);
        if (with_attribute) {
            // Zero-filled and longer than the value, so the four bytes end in a zero that
            // EXPECT_STREQ can stop at.
            char value[16] = {};
            EXPECT_EQ(::getxattr(target.c_str(), "user.tsvo.reel", value, sizeof value), 4);
            EXPECT_STREQ(value, "A001");
        }
        EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"target.wav"});
    }
}

TEST(VerifiedFiles, DigestsMatchTheReferenceWhateverTheBlockSizeAndThreads)
{
    const TempDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "blocks and one", blocks_and_one());
    for (const bool overlapped : {false, true}) {
        // SHA-256 works on 64-byte blocks. 4096 is a multiple of 64, but 4093 leaves 61 bytes over
        // after the first read, so the hash has to carry partial input from one read to the next.
        for (const std::size_t block_size : {std::size_t{4096}, std::size_t{4093}, tsvo::VERIFIED_BLOCK_SIZE}) {
            SCOPED_TRACE(std::to_string(block_size) + (overlapped ? " overlapped" : " inline"));
            EXPECT_EQ(tsvo::digest_file(dir / "empty", block_size, overlapped).sha256,
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
            const tsvo::FileDigest digest = tsvo::digest_file(dir / "blocks and one", block_size, overlapped);
            EXPECT_EQ(digest.sha256, BLOCKS_AND_ONE_SHA256);
            EXPECT_EQ(digest.size, blocks_and_one().size());
        }
    }
    // Reading in blocks of 0 bytes could never advance, so this size is refused, even for an empty
    // file.
    EXPECT_THROW(tsvo::sha256_file(dir / "empty", 0), std::invalid_argument);

    // A verified copy on threads: its digest is of what it read, the copy
    // holds it all, and progress comes block by block.
    std::vector<std::uint64_t> reported;
    const std::string digest = tsvo::copy_file_exclusive(
        dir / "blocks and one", dir / "copy",
        {.progress =
             [&](std::uint64_t done, std::uint64_t total) {
                 EXPECT_EQ(total, blocks_and_one().size());
                 reported.push_back(done);
             },
         .read_back = true});
    EXPECT_EQ(digest, BLOCKS_AND_ONE_SHA256);
    const std::uint64_t block = tsvo::VERIFIED_BLOCK_SIZE;
    // The first argument is a running total, not the size of the step: two whole blocks, then the
    // single last byte, which brings it to the full size. Reading back adds no reports of its own.
    EXPECT_EQ(reported, (std::vector<std::uint64_t>{block, 2 * block, 2 * block + 1}));
    EXPECT_TRUE(read_file(dir / "copy") == blocks_and_one());
}

TEST(VerifiedFiles, UnreadableFilesGiveTheSystemError)
{
    const TempDir dir;
    struct Case {
        fs::path path;
        int error_number;
    };
    // On Linux a directory can be opened for reading and only the read itself gives EISDIR, so the
    // two rows stand for failures at different steps. Both must name the path.
    for (const Case& c : {Case{dir / "absent", ENOENT}, Case{dir.path(), EISDIR}}) {
        SCOPED_TRACE(c.path.string());
        const Thrown thrown = thrown_by([&] { tsvo::sha256_file(c.path); });
        EXPECT_EQ(thrown.error_number, c.error_number);
        EXPECT_EQ(thrown.message, tsvo::OsError::from_errno(c.error_number, c.path.string()).what());
    }
}

TEST(VerifiedFiles, VerificationRefusesATargetThatDiffersAndRemovesIt)
{
    const TempDir dir;
    write_file(dir / "copy", "clip");
    // "clip" has 4 bytes, so size and digest both match here, and the file has to stay for the
    // next call.
    EXPECT_NO_THROW(tsvo::verify_from_storage(dir / "copy", 4, CLIP_SHA256));
    // The digest is right and only the size is wrong, so the size alone must lead to refusal.
    // Verification deletes the refused file itself; a caller may therefore hand in only a file it
    // can afford to lose.
    const Thrown wrong_size = thrown_by([&] { tsvo::verify_from_storage(dir / "copy", 5, CLIP_SHA256); });
    EXPECT_EQ(wrong_size.message, "Destination verification failed; source was preserved.");
    EXPECT_FALSE(tsvo::exists_no_follow(dir / "copy"));
}

// Reading back finds the written file shorter than written (a file system
// that lost the end) well before the last block is written: the copy must
// still end, refused, instead of waiting for reading back to catch up.
TEST(VerifiedFiles, AWrittenFileThatReadsBackShortIsRefusedWhileStillBeingWritten)
{
    const TempDir dir;
    // With twelve blocks, many are still to be written when reading back meets its early end after
    // the first one.
    const std::string content(12 * tsvo::VERIFIED_BLOCK_SIZE, 'x');
    write_file(dir / "source", content);
    // A stub is given only a descriptor, so the name comes from /proc, which ties this test to
    // Linux. With the error_code overload an unreadable link gives an empty path instead of an
    // exception thrown into the copying code.
    const auto is_temporary = [](int fd) {
        std::error_code error;
        const fs::path name = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).filename();
        return tsvo::is_copy_temporary_name(name.string());
    };
    const tsvo::ScopedFileSystemCalls faults({
        .read = [&](int fd, void* buffer, std::size_t size) -> ssize_t {
            // A read result of 0 means end of file. Reads of the source pass through, so only the
            // temporary seems to end after one block.
            if (is_temporary(fd) && ::lseek(fd, 0, SEEK_CUR) >= static_cast<off_t>(tsvo::VERIFIED_BLOCK_SIZE)) {
                return 0;
            }
            return ::read(fd, buffer, size);
        },
    });
    const Thrown thrown =
        thrown_by([&] { tsvo::copy_file_exclusive(dir / "source", dir / "out" / "copy", {.read_back = true}); });
    EXPECT_EQ(thrown.message, "Destination verification failed; source was preserved.");
    // Listing a missing folder throws, so "out", which the copy creates, is expected to remain,
    // but empty.
    EXPECT_TRUE(names_in(dir / "out").empty());
}

// The real limit a full disk or a quota sets, in a child process so the
// limit stays there: the write fails with EFBIG part-way and nothing is left.
TEST(VerifiedFiles, AFileSizeLimitHitMidCopyLeavesNothing)
{
    const TempDir dir;
    write_file(dir / "source", std::string(256 * 1024, 'x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 64 KiB, a quarter of the 256 KiB source, so the limit is
        // reached part-way. The default action of SIGXFSZ would end the child before write could
        // return EFBIG, which is why the signal is ignored first.
        const struct rlimit limit = {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Thrown thrown = thrown_by([&] { tsvo::copy_file_exclusive(dir / "source", dir / "out" / "target"); });
        // Failed expectations in the child would not reach the parent, so the verdict travels as
        // the exit status. Leaving through _exit keeps the child from running the remaining tests
        // and runs no destructors, which leaves dir to the parent.
        const bool clean = thrown.error_number == EFBIG && names_in(dir / "out").empty();
        ::_exit(clean ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

namespace {

// The path an open descriptor names.
fs::path path_of(int fd)
{
    // The kernel keeps this link current, so after a rename it shows the file's new name. An
    // unreadable link throws.
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
}

} // namespace

// A move by copy whose source is pulled (a card taken out) while the target
// is read back: the target may now be the only copy, so it stays.
TEST(VerifiedFiles, AFailedMoveKeepsTheTargetWhenTheSourceIsGone)
{
    const TempDir dir;
    const fs::path source = dir / "card" / "A001.mov";
    const fs::path target = dir / "disk" / "A001.mov";
    write_file(source, "clip");
    tsvo::FileSystemCalls faults{.link = cross_device_link};
    faults.fsync = [&](int fd) {
        // Syncs of a file under a temporary name pass through. Once a descriptor names the target
        // itself, the source disappears and the sync fails, so the error comes when the target is
        // already in place. The link in /proc holds a resolved path, so this matches only if the
        // temporary folder's path contains no symbolic link.
        if (path_of(fd) == target) {
            ::unlink(source.c_str());
            return fails_with(EIO);
        }
        return ::fsync(fd);
    };
    const tsvo::ScopedFileSystemCalls seam(faults);
    EXPECT_EQ(thrown_by([&] { tsvo::move_file_no_replace(source, target); }).error_number, EIO);
    // In the failing moves of the table above the source still exists and the target is withdrawn;
    // here the same clean-up would destroy the last copy.
    EXPECT_EQ(read_file(target), "clip");
}

// Folders a copy creates are made durable in their parents before the copy
// is reported, outermost first.
TEST(VerifiedFiles, NewFoldersOfACopyAreSyncedInTheirParents)
{
    const TempDir dir;
    write_file(dir / "A001.mov", "clip");
    std::vector<fs::path> synced;
    tsvo::FileSystemCalls calls;
    calls.fsync = [&](int fd) {
        // The path is noted at the moment of the sync, so the list keeps the order of the calls.
        synced.push_back(path_of(fd));
        return ::fsync(fd);
    };
    const tsvo::ScopedFileSystemCalls seam(calls);
    tsvo::copy_file_exclusive(dir / "A001.mov", dir / "Day 1" / "Card A" / "A001.mov");
    // For a path that was never synced, find returns the end and the position equals
    // synced.size(). The two assertions below therefore mean "was synced at all"; without them a
    // missing "Day 1" would pass the order check as if it came last.
    const auto at = [&](const fs::path& path) { return std::find(synced.begin(), synced.end(), path) - synced.begin(); };
    ASSERT_LT(at(dir.path()), static_cast<long>(synced.size()));
    ASSERT_LT(at(dir / "Day 1"), static_cast<long>(synced.size()));
    // Syncing dir makes the entry "Day 1" durable, and syncing "Day 1" does the same for "Card A".
    // The first sync of each folder is what is compared.
    EXPECT_LT(at(dir.path()), at(dir / "Day 1"));
    EXPECT_EQ(read_file(dir / "Day 1" / "Card A" / "A001.mov"), "clip");
}
