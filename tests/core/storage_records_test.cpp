/*
 * Checks the text shown for a storage device: its size in binary units, the line that names it,
 * and the display name added to its JSON. Expected values are literal strings, so spacing and
 * separators count too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/record_json.hpp"
#include "core/records/storage_records.hpp"

namespace tsvo {
namespace {

TEST(StorageRecordsTest, SizesInBinaryUnitsWithOneDecimal)
{
    // Each unit is 1024 times the one before: 1536 / 1024 gives 1.5 KB, and 1023 still counts as
    // bytes. 2^61 / 2^50 leaves 2048 PB.
    const std::vector<std::pair<std::int64_t, QString>> cases = {
        {0, "0.0 B"},
        {512, "512.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {31914983424, "29.7 GB"},
        {500107862016, "465.8 GB"},
        {4000787030016, "3.6 TB"},
        {1125899906842624, "1.0 PB"},            // 1024^5
        {2305843009213693952, "2048.0 PB"},      // 2^61: past PB there is no larger unit
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(device_size_text(bytes), expected) << bytes;
    }
}

TEST(StorageRecordsTest, DisplayNameSaysWhereAndWhatTheDeviceIs)
{
    // Leaves out the last two flags. The expected text calls it an External Volume, so both must
    // default to false.
    const StorageDevice volume{"disk4s1", "Untitled", "/dev/rdisk4s1", 31914983424, "/Volumes/Untitled"};
    const StorageDevice disk{"sda", "Samsung SSD", "/dev/sda", 500107862016, "", true, true};
    // The mount point is the last part and is dropped together with its separator when empty, as
    // for sda and sdb.
    const std::vector<std::pair<StorageDevice, QString>> cases = {
        {volume, "Untitled  \u2022  29.7 GB  \u2022  External Volume  \u2022  disk4s1  \u2022  /Volumes/Untitled"},
        {disk, "Samsung SSD  \u2022  465.8 GB  \u2022  Internal Disk  \u2022  sda"},
        {StorageDevice{"sdb", "sdb", "/dev/sdb", 512, "", false, true},
         "sdb  \u2022  512.0 B  \u2022  External Disk  \u2022  sdb"},
        {StorageDevice{"nvme0n1p2", "ext4", "/dev/nvme0n1p2", 1024, "/", true, false},
         "ext4  \u2022  1.0 KB  \u2022  Internal Volume  \u2022  nvme0n1p2  \u2022  /"},
    };
    for (const auto& [device, expected] : cases) {
        EXPECT_EQ(display_name(device), expected);
    }
}

TEST(StorageRecordsTest, JsonHasTheFieldsInOrderThenTheDisplayName)
{
    const StorageDevice device{"disk4s1", "Untitled", "/dev/rdisk4s1", 31914983424, "/Volumes/Untitled", false, false};
    const auto json = record_json(device);
    // Collecting the keys in iteration order tests the field order, which lookups by name would
    // not notice.
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"identifier", "name", "raw_path", "size", "mount_point", "internal",
                                              "whole_disk", "display_name"}));
    EXPECT_EQ(json["raw_path"], "/dev/rdisk4s1");
    EXPECT_EQ(json["size"], 31914983424);
    EXPECT_EQ(json["internal"], false);
    EXPECT_EQ(json["display_name"], display_name(device).toStdString());
}

} // namespace
} // namespace tsvo
