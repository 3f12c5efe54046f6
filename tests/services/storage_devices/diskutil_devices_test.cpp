/*
 * Turns diskutil's property lists into StorageDevice values and checks each field. Text from the
 * fixture helpers goes through parse_property_list() and then devices_from_disk_list() or
 * size_from_disk_info(). The tests fix the flat order, the name fallbacks, the inherited internal
 * flag and the raw paths. No program is run, so the results do not depend on the machine's disks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/plist_fixture.hpp"
#include "services/storage_devices/diskutil_devices.hpp"

namespace tsvo {
namespace {

using tsvo::testing::plist_document;
using tsvo::testing::saved_disk_list;

TEST(DiskutilDevicesTest, SavedListGivesEachDiskThenItsPartitions)
{
    const std::vector<StorageDevice> devices = devices_from_disk_list(parse_property_list(saved_disk_list()));
    // No disk without an identifier (nor its partitions), no junk entry, no
    // partition with an empty identifier.
    const std::vector<StorageDevice> expected = {
        {"disk0", "GUID_partition_scheme", "/dev/rdisk0", 500107862016, "", true, true},
        {"disk0s1", "EFI", "/dev/rdisk0s1", 524288000, "", true, false},
        // No "Internal" of its own: as internal as disk0.
        {"disk0s2", "Apple_APFS", "/dev/rdisk0s2", 499582287872, "", true, false},
        {"disk4", "SanDisk Extreme", "/dev/rdisk4", 31914983936, "", false, true},
        {"disk4s1", "Untitled", "/dev/rdisk4s1", 31914983424, "/Volumes/Untitled", false, false},
        // Nothing but an identifier: named by it, size unknown.
        {"rdisk7", "rdisk7", "/dev/rdisk7", 0, "", false, true},
    };
    EXPECT_EQ(devices, expected);
    // Index 4 is disk4s1, after disk0, its two partitions and disk4. Its 31914983424 bytes divided
    // by 1024 three times give about 29.72, shown as 29.7 GB.
    EXPECT_EQ(display_name(devices[4]),
              QStringLiteral("Untitled  \u2022  29.7 GB  \u2022  External Volume  \u2022  disk4s1  \u2022  /Volumes/Untitled"));
}

TEST(DiskutilDevicesTest, NameIsTheFirstOfVolumeMediaAndContent)
{
    struct Case {
        const char* keys;
        QString name;
    };
    // Empty text counts as absent: an empty VolumeName gives way to MediaName, and an empty
    // MediaName to Content. A VolumeName that is an integer is passed over too, which leaves the
    // identifier disk2.
    const std::vector<Case> cases = {
        {"<key>VolumeName</key><string>Shoot</string><key>MediaName</key><string>Media</string>"
         "<key>Content</key><string>Apple_HFS</string>",
         "Shoot"},
        {"<key>VolumeName</key><string></string><key>MediaName</key><string>Media</string>", "Media"},
        {"<key>MediaName</key><string></string><key>Content</key><string>Apple_HFS</string>", "Apple_HFS"},
        {"<key>VolumeName</key><integer>3</integer>", "disk2"},
        {"", "disk2"},
    };
    for (const auto& [keys, name] : cases) {
        const QByteArray document = plist_document(
            (QByteArray("<dict><key>AllDisksAndPartitions</key><array><dict>"
                        "<key>DeviceIdentifier</key><string>disk2</string>") +
             keys + "</dict></array></dict>")
                .constData());
        const auto devices = devices_from_disk_list(parse_property_list(document));
        // Asserted, since devices[0] below must not be read from an empty vector.
        ASSERT_EQ(devices.size(), 1u) << keys;
        EXPECT_EQ(devices[0].name, name) << keys;
    }
}

TEST(DiskutilDevicesTest, PartitionsKeepTheirOwnInternalWhenGiven)
{
    // disk3s1 says false for itself and keeps it, while disk3s2 says nothing and inherits true
    // from disk3.
    const auto devices = devices_from_disk_list(parse_property_list(plist_document(R"(<dict>
  <key>AllDisksAndPartitions</key><array><dict>
    <key>DeviceIdentifier</key><string>disk3</string>
    <key>Internal</key><true/>
    <key>Partitions</key><array>
      <dict><key>DeviceIdentifier</key><string>disk3s1</string><key>Internal</key><false/></dict>
      <dict><key>DeviceIdentifier</key><string>disk3s2</string></dict>
    </array>
  </dict></array></dict>)")));
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_FALSE(devices[1].internal);
    EXPECT_TRUE(devices[2].internal);
}

TEST(DiskutilDevicesTest, ListsWithoutDisksGiveNoDevices)
{
    // An empty dictionary, a root that is no dictionary, a value of the wrong type and an empty
    // array all end in an empty result, not an exception.
    for (const char* body : {"<dict/>", "<array/>", "<dict><key>AllDisksAndPartitions</key><string>x</string></dict>",
                             "<dict><key>AllDisksAndPartitions</key><array/></dict>"}) {
        EXPECT_TRUE(devices_from_disk_list(parse_property_list(plist_document(body))).empty()) << body;
    }
}

TEST(DiskutilDevicesTest, InfoSizeIsTotalSizeThenSize)
{
    // Size stands before TotalSize in the first document, so 20 shows that the choice goes by key
    // and not by position.
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {"<dict><key>Size</key><integer>10</integer><key>TotalSize</key><integer>20</integer></dict>", 20},
        {"<dict><key>Size</key><integer>10</integer></dict>", 10},
        {"<dict><key>DeviceIdentifier</key><string>disk4</string></dict>", 0},
    };
    for (const auto& [body, size] : cases) {
        EXPECT_EQ(size_from_disk_info(parse_property_list(plist_document(body))), size) << body;
    }
}

TEST(DiskutilDevicesTest, RawPathUsesTheCharacterDevice)
{
    EXPECT_EQ(raw_device_path("disk4"), std::filesystem::path("/dev/rdisk4"));
    EXPECT_EQ(raw_device_path("disk4s1"), std::filesystem::path("/dev/rdisk4s1"));
    // An identifier that already starts with r gets no second one, while disk4 becomes rdisk4.
    EXPECT_EQ(raw_device_path("rdisk7"), std::filesystem::path("/dev/rdisk7"));
}

} // namespace
} // namespace tsvo
