/*
 * Checks that a clone run hit by a file system fault fails cleanly, leaves the source untouched
 * and can be repeated afterwards. `faulty_calls` wraps the real read and write calls, and each
 * test installs the wrapper for the length of one run, catches the error text, and then inspects
 * the disk, the operation record, the reports and the events. The first test covers a fresh copy,
 * where nothing may remain in the clones folder. The second covers updates of an existing clone,
 * whose previous content must survive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "clone_fixture.hpp"
#include "core/errors.hpp"
#include "utilities/file_system_calls.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using namespace tsvo::testing::clone_support;
using tsvo::testing::read_all;
using Tree = std::map<std::string, std::string>;

// What goes wrong: the device fills up after a number of bytes, the
// volume turns read-only, writing is refused, the source cannot be read,
// or a write stores other bytes than it was given while reporting success.
enum class Fault { full_after_bytes, read_only, denied, unreadable_source, corrupted };

struct FaultCase {
    const char* label;
    Fault fault;
    std::string message;   // the whole message, or a part of it when `exact` is false
    bool exact;
};

// The calls of a fault: it strikes writes to the descriptors `written`
// picks and reads of those `read` picks (by the path each stands for);
// `room` is what a filling device still takes.
FileSystemCalls faulty_calls(Fault fault, std::function<bool(const fs::path&)> written,
                             std::function<bool(const fs::path&)> read, std::shared_ptr<std::atomic<std::size_t>> room)
{
    // The lambdas below outlive this function, so they capture by value. The copies of `room`
    // still share one counter, which lets the budget run down across calls and files.
    const FileSystemCalls real = real_file_system_calls();
    FileSystemCalls calls;
    calls.write = [=](int fd, const void* data, std::size_t size) -> ssize_t {
        if (!written(path_of(fd))) {
            return real.write(fd, data, size);
        }
        switch (fault) {
        case Fault::full_after_bytes: {
            // Takes what still fits, then reports the device full.
            std::size_t left = room->load();
            // Reserves bytes atomically, so concurrent writers cannot spend the same room twice. A
            // failed exchange reloads `left` and the amount is worked out again. Afterwards `left`
            // holds the value before the subtraction: with 2000 left and a write of 3000, the room
            // drops to 0 and 2000 bytes are written. That is a short write, not an error; the next
            // call finds 0 and gets ENOSPC.
            while (left > 0 && !room->compare_exchange_weak(left, left - std::min(left, size))) {
            }
            if (left == 0) {
                errno = ENOSPC;
                return -1;
            }
            return real.write(fd, data, std::min(left, size));
        }
        case Fault::read_only:
            errno = EROFS;
            return -1;
        case Fault::denied:
            errno = EACCES;
            return -1;
        case Fault::corrupted: {
            // Flips one bit of the middle byte in a copy, as the caller's buffer is const. For
            // 3000 bytes of 'b', byte 1500 becomes 'B'. The length stays the same and the write
            // reports success, so only a comparison of content can reveal it.
            std::string changed(static_cast<const char*>(data), size);
            if (size > 0) {
                changed[size / 2] = static_cast<char>(changed[size / 2] ^ 0x20);
            }
            return real.write(fd, changed.data(), size);
        }
        // This fault strikes in `read` alone, so writes go through unchanged.
        case Fault::unreadable_source:
            break;
        }
        return real.write(fd, data, size);
    };
    calls.read = [=](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (fault == Fault::unreadable_source && read(path_of(fd))) {
            errno = EIO;
            return -1;
        }
        return real.read(fd, buffer, size);
    };
    return calls;
}

class CloneFaultTest : public tsvo::testing::CloneFixture {
protected:
    // `two.bin` is larger than the room either test grants (2000 and 1000 bytes), while the other
    // three files add up to only 18 bytes. It is therefore the file that exhausts a filling
    // device, whatever the copying order.
    void fill_project()
    {
        write("A/one.txt", "first take");
        write("A/sub/two.bin", std::string(3000, 'b'));
        write("B/three.txt", "three");
        write("top.txt", "top");
    }
};

TEST_F(CloneFaultTest, ACopyThatFailsRollsBackItsStagingFolder)
{
    fill_project();
    const Tree source = tree_of(root(), true);
    const fs::path two_bin = root() / "A/sub/two.bin";
    // Every copy-mode write goes to a file in the staging folder.
    const auto staged = [](const fs::path& path) { return contains(path.string(), ".tessivar-cloning-"); };
    // Narrows the corruption to `two.bin`, the only file in a folder named `sub`. If every staged
    // file were corrupted, the exact message could name a different one.
    const auto staged_in_sub = [&](const fs::path& path) {
        return staged(path) && path.parent_path().filename() == "sub";
    };
    const std::vector<FaultCase> cases = {
        {"the device fills up", Fault::full_after_bytes, "No space left on device", false},
        {"the volume turns read-only", Fault::read_only, "Read-only file system", false},
        {"writing is refused", Fault::denied, "Permission denied", false},
        {"a source file cannot be read", Fault::unreadable_source, "Input/output error: '" + two_bin.string() + "'",
         false},
        {"a write is corrupted", Fault::corrupted, "Clone checksum verification failed: A/sub/two.bin", true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::int64_t operations = operation_count();
        std::string error;
        {
            // The faults last only for this inner block, so the checks after it use the real
            // calls. Both lambdas have their own type, hence the explicit `std::function` in the
            // conditional. Each case gets a new counter, since a used one would start out empty.
            const ScopedFileSystemCalls faults(faulty_calls(
                c.fault, c.fault == Fault::corrupted ? std::function<bool(const fs::path&)>(staged_in_sub) : staged,
                [&](const fs::path& path) { return path == two_bin; },
                std::make_shared<std::atomic<std::size_t>>(2000)));
            error = failure([&] { service.clone(project, clones, "Copy", CloneCallbacks{}); });
        }
        if (c.exact) {
            EXPECT_EQ(error, c.message);
        } else {
            EXPECT_TRUE(contains(error, c.message)) << error;
        }
        EXPECT_EQ(names_in(clones), std::set<std::string>{}) << "no clone and no staging folder";
        EXPECT_EQ(tree_of(root(), true), source);
        // A failed run still leaves exactly one operation record, carrying the same error text the
        // caller received.
        EXPECT_EQ(operation_count(), operations + 1);
        const OperationRecord operation = last_operation();
        EXPECT_EQ(operation.kind, "clone");
        EXPECT_EQ(operation.status, "failed");
        EXPECT_EQ(operation.error_message.value_or(""), QString::fromStdString(error));
        EXPECT_EQ(report_rows(), 0);
        const std::vector<ProjectEvent> log = events_of_clone();
        // Stops the test here when the log is empty, because `back()` on an empty vector is
        // undefined.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().level, "ERROR");
        EXPECT_EQ(log.back().module, "Clone Vexo");
        EXPECT_EQ(log.back().message, "Clone failed and incomplete destination rolled back");
        EXPECT_EQ(log.back().context["operation"], operation.serial.toStdString());
        EXPECT_EQ(log.back().context["error"], error);
        // Only the type of `files` is checked, not its value. Together with the size check below,
        // this fixes the context to three keys: operation, error and files.
        EXPECT_TRUE(log.back().context["files"].is_number_integer());
        EXPECT_EQ(log.back().context.size(), 3u);
    }
    EXPECT_EQ(clone_events().size(), cases.size());

    // Once the faults are gone the same clone goes through.
    EXPECT_EQ(tree_of(copy_clone("Copy"), true), source);
}

TEST_F(CloneFaultTest, AnAdvancedRunThatFailsKeepsThePreviousFile)
{
    fill_project();
    const fs::path clone = copy_clone("Copy");
    // Same length as before, so the clone and the source now differ only in the content of this
    // one file.
    write("A/sub/two.bin", std::string(3000, 'c'));
    const Tree source = tree_of(root(), true);
    const Tree clone_before = tree_of(clone);
    const auto events_before = clone_events();
    const fs::path two_bin = root() / "A/sub/two.bin";
    // Picks every write below the existing clone, whatever the name of the file being written.
    const auto in_clone = [&](const fs::path& path) { return is_below(path, clone); };
    const std::vector<FaultCase> cases = {
        {"a write is corrupted", Fault::corrupted, "Clone hash verification failed.", true},
        {"the device fills up", Fault::full_after_bytes, "No space left on device", false},
        {"the volume turns read-only", Fault::read_only, "Read-only file system", false},
        {"a source file cannot be read", Fault::unreadable_source, "Input/output error: '" + two_bin.string() + "'",
         false},
    };
    // The twelve combinations share one clone. They stay independent because each failure must
    // leave it as it was, so `two.bin` is still out of date for the next run.
    for (const QString mode : {"incremental", "mirror", "selective"}) {
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(mode.toStdString() + ": " + c.label);
            std::string error;
            {
                const ScopedFileSystemCalls faults(faulty_calls(c.fault, in_clone,
                                                                [&](const fs::path& path) { return path == two_bin; },
                                                                std::make_shared<std::atomic<std::size_t>>(1000)));
                // The selection `A` contains the changed file, so the selective mode has to copy
                // it too and meets the fault.
                error = failure([&] { run(mode, "Copy", {"A"}, true); });
            }
            if (c.exact) {
                EXPECT_EQ(error, c.message);
            } else {
                EXPECT_TRUE(contains(error, c.message)) << error;
            }
            EXPECT_EQ(tree_of(clone), clone_before) << "the previous file stays and no partial copy is left";
            EXPECT_EQ(tree_of(root(), true), source);
            const OperationRecord operation = last_operation();
            EXPECT_EQ(operation.kind, "clone_" + mode);
            EXPECT_EQ(operation.status, "failed");
            EXPECT_EQ(operation.error_message.value_or(""), QString::fromStdString(error));
            EXPECT_EQ(report_rows(), 1) << "only the copy-mode run has a report";
            // Unlike a failed copy, which logs an error event, a failed update adds no clone
            // event.
            EXPECT_EQ(clone_events(), events_before);
        }
    }

    // Exactly one file is copied: the failed runs neither updated `two.bin` nor caused it to be
    // taken for up to date, and the other files already match.
    const CloneReport report = run("incremental", "Copy");
    EXPECT_EQ(report.copied_files, 1);
    EXPECT_EQ(read_all(clone / "A/sub/two.bin"), std::string(3000, 'c'));
}

} // namespace
} // namespace tsvo
