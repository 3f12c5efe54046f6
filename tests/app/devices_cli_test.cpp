/*
 * Checks the text, JSON and error output of the devices command. Most cases feed it property lists
 * saved by the fixture, which makes the expected output exact and independent of the host; the
 * last one asks the machine itself and can therefore check little more than the shape of the
 * answer.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "support/plist_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

class DevicesCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsvo::testing::write_file(dir / "list.plist", tsvo::testing::saved_disk_list().toStdString());
        tsvo::testing::write_file(dir / "empty.plist",
                                  tsvo::testing::plist_document("<dict><key>AllDisksAndPartitions</key><array/></dict>")
                                      .toStdString());
        // The text stops before its closing tags, so it is not well-formed XML.
        tsvo::testing::write_file(dir / "broken.plist", "<plist><dict><key>AllDisksAndPartitions</key>");
    }

    tsvo::testing::TempDir dir;
};

TEST_F(DevicesCliTest, SavedListPrintsOneLinePerDeviceSorted)
{
    const Result plain = run_cli({"devices", "--from-plist", text(dir / "list.plist")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The expected order puts external devices before internal ones, whole disks before volumes
    // within each group, and then goes by name without regard to case: rdisk7 precedes SanDisk
    // although "S" sorts below "r" in ASCII. A mount point ends the line only where there is one.
    EXPECT_EQ(plain.out, "rdisk7  •  0.0 B  •  External Disk  •  rdisk7\n"
                         "SanDisk Extreme  •  29.7 GB  •  External Disk  •  disk4\n"
                         "Untitled  •  29.7 GB  •  External Volume  •  disk4s1  •  /Volumes/Untitled\n"
                         "GUID_partition_scheme  •  465.8 GB  •  Internal Disk  •  disk0\n"
                         "Apple_APFS  •  465.3 GB  •  Internal Volume  •  disk0s2\n"
                         "EFI  •  500.0 MB  •  Internal Volume  •  disk0s1\n");
}

TEST_F(DevicesCliTest, SavedListAsJsonRecords)
{
    const Result listed = run_cli({"devices", "--from-plist", text(dir / "list.plist"), "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto devices = nlohmann::ordered_json::parse(listed.out);
    ASSERT_EQ(devices.size(), 6u);
    // Record 2 is the third line of the plain listing, so both forms share one order. Sizes are
    // exact bytes here, while the display name divides by 1024 three times: 31914983424 becomes
    // 29.7 GB.
    EXPECT_EQ(devices[2], nlohmann::ordered_json::parse(R"({
        "identifier": "disk4s1", "name": "Untitled", "raw_path": "/dev/rdisk4s1", "size": 31914983424,
        "mount_point": "/Volumes/Untitled", "internal": false, "whole_disk": false,
        "display_name": "Untitled  •  29.7 GB  •  External Volume  •  disk4s1  •  /Volumes/Untitled"})"));

    const Result empty_json = run_cli({"devices", "--from-plist", text(dir / "empty.plist"), "--json"});
    ASSERT_EQ(empty_json.status, 0) << empty_json.err;
    // An empty list is still a valid JSON array, whereas the plain form prints nothing, not even a
    // newline.
    EXPECT_EQ(nlohmann::ordered_json::parse(empty_json.out), nlohmann::ordered_json::array());
    const Result empty_plain = run_cli({"devices", "--from-plist", text(dir / "empty.plist")});
    EXPECT_EQ(empty_plain.status, 0);
    EXPECT_EQ(empty_plain.out, "");
}

TEST_F(DevicesCliTest, UnreadableSavedListsAreRefused)
{
    for (const char* name : {"broken.plist", "absent.plist"}) {
        const Result refused = run_cli({"devices", "--from-plist", text(dir / name)});
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_FALSE(refused.err.empty()) << name;
        EXPECT_TRUE(refused.out.empty()) << name;
    }
    const Result broken = run_cli({"devices", "--from-plist", text(dir / "broken.plist")});
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(broken.err.rfind("Not a property list", 0), 0u) << broken.err;
}

TEST_F(DevicesCliTest, ThisMachinesDevicesAreListed)
{
    const Result plain = run_cli({"devices"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    const Result json = run_cli({"devices", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // The devices differ from host to host, so only the exit status and the array shape can be
    // relied on.
    EXPECT_TRUE(nlohmann::ordered_json::parse(json.out).is_array());
}

} // namespace
} // namespace tsvo::cli
