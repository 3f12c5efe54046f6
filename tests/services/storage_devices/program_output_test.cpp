/*
 * Runs real child processes to check program_output() and the DiskutilBackend built on it. The
 * first tests use system programs for output, exit status and time limit. The backend tests put a
 * shell script in the place of diskutil, which answers from saved files and logs its arguments, so
 * they can check both the results and which calls were made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/errors.hpp"
#include "support/plist_fixture.hpp"
#include "services/storage_devices/diskutil_backend.hpp"
#include "services/storage_devices/program_output.hpp"
#include "support/temp_dir.hpp"

namespace tsvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ProgramOutputTest, ReturnsStandardOutputAndPassesArgumentsUnsplit)
{
    // The word sh after the script becomes $0, and the rest become $1 onwards. Each is printed
    // with a bar after it, so a split of "two words" or an expanded $HOME would show in the
    // output.
    EXPECT_EQ(program_output("/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "list", "two words", "$HOME"}),
              QByteArray("list|two words|$HOME|"));
}

TEST(ProgramOutputTest, FailuresToRunAreErrors)
{
    EXPECT_THROW(program_output("/nonexistent/diskutil", {"list"}), OsError);
    try {
        program_output("/bin/sh", {"-c", "echo 'no such disk' >&2; exit 3"});
        ADD_FAILURE() << "a failing program passed";
    } catch (const FileVexoError& error) {
        EXPECT_NE(error.message().indexOf("exit status 3"), -1) << error.what();
        EXPECT_NE(error.message().indexOf("no such disk"), -1) << error.what();
    }
    // This program fails without writing anything, so the exit status alone has to be enough for
    // an error.
    EXPECT_THROW(program_output("/bin/false", {}), FileVexoError);
}

TEST(ProgramOutputTest, AProgramRunningPastItsLimitIsKilled)
{
    const auto started = std::chrono::steady_clock::now();
    // The limit of 200 ms is far below the 5 s sleep, and the 3 s bound below leaves room for a
    // slow machine while still proving that the sleep was cut short.
    EXPECT_THROW(program_output("/bin/sh", {"-c", "sleep 5"}, 200ms), FileVexoError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// diskutil stood in for by a script that answers the two questions asked.
class DiskutilBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsvo::testing::write_file(dir / "list.plist", tsvo::testing::saved_disk_list().toStdString());
        tsvo::testing::write_file(
            dir / "info.plist",
            tsvo::testing::plist_document("<dict><key>TotalSize</key><integer>31914983936</integer></dict>")
                .toStdString());
        // The script logs its arguments before it answers, so failed calls are logged too. For a
        // list call $3 is empty, which leaves a blank at the end of "$1 $2 $3", and the pattern
        // needs that blank.
        tsvo::testing::write_file(dir / "diskutil", "#!/bin/sh\n"
                                                    "echo \"$*\" >> '" + (dir / "calls").string() + "'\n"
                                                    "case \"$1 $2 $3\" in\n"
                                                    "  'list -plist ') cat '" + (dir / "list.plist").string() + "' ;;\n"
                                                    "  'info -plist /dev/disk4') cat '" + (dir / "info.plist").string() + "' ;;\n"
                                                    "  'info -plist /dev/garbage') echo garbage ;;\n"
                                                    "  *) exit 1 ;;\n"
                                                    "esac\n");
        // The script is started as a program, so it needs the execute permission.
        fs::permissions(dir / "diskutil", fs::perms::owner_all);
    }

    std::string calls() const
    {
        std::ifstream in(dir / "calls");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    tsvo::testing::TempDir dir;
};

TEST_F(DiskutilBackendTest, ListsAndSizesThroughDiskutil)
{
    const DiskutilBackend backend(QString::fromStdString((dir / "diskutil").string()));
    EXPECT_EQ(backend.devices().size(), 6u);
    EXPECT_EQ(backend.size_for_path("/dev/disk4"), 31914983936);
    EXPECT_THROW(backend.size_for_path("/dev/garbage"), FileVexoError) << "output that is not a property list";
    EXPECT_THROW(backend.size_for_path("/dev/disk99"), FileVexoError) << "diskutil failed";
    // Paths outside /dev/ are never asked about.
    EXPECT_EQ(backend.size_for_path(dir / "list.plist"), 0);
    EXPECT_EQ(backend.size_for_path("disk4"), 0);
    // One line per call in order; the two paths outside /dev/ left no line.
    EXPECT_EQ(calls(), "list -plist\ninfo -plist /dev/disk4\ninfo -plist /dev/garbage\ninfo -plist /dev/disk99\n");
}

TEST(DiskutilBackendMissingTest, AMissingDiskutilIsAnOsError)
{
    const DiskutilBackend backend("/nonexistent/diskutil");
    EXPECT_THROW(backend.devices(), OsError);
    // A path outside /dev/ gives 0 before the program is needed, so its absence does not matter
    // here.
    EXPECT_EQ(backend.size_for_path("/tmp/x"), 0);
}

} // namespace
} // namespace tsvo
