/*
 * Builds a small copy of sysfs, /dev and mountinfo in a temporary folder and checks which
 * StorageDevice values SysfsBackend reads from it. SetUp() writes the tree through the disk and
 * partition helpers, and backend() points the code at it. Other tests point it at missing paths or
 * at real device nodes, and the last one checks the two functions that undo escapes in mount
 * points and labels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "services/storage_devices/linux_text.hpp"
#include "services/storage_devices/sysfs_backend.hpp"
#include "support/temp_dir.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

// A sysfs, /dev and mountinfo of a machine with an NVMe system disk, a SATA
// disk, a USB card, a Thunderbolt disk, an optical drive, loop devices and
// RAM disks.
class SysfsBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes are written in sectors of 512 bytes, as the kernel does: 1000215216 sectors are
        // the 512110190592 bytes expected for this disk.
        disk("nvme0n1", 1000215216, "259:0");
        partition("nvme0n1", "nvme0n1p2", 999000000, "259:2");

        disk("sda", 976773168, "8:0");
        // The blank and the line end after the model have to be trimmed, as the expected name is
        // "Samsung SSD 860".
        write_file(block() / "sda" / "device" / "model", "Samsung SSD 860 \n");
        partition("sda", "sda1", 1048576, "8:1");
        partition("sda", "sda2", 975000000, "8:2");
        fs::create_directories(block() / "sda" / "queue"); // not a partition

        // Seen through USB: the kernel's entry is a link into the bus tree.
        const fs::path usb = dir / "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/host6/block/sdb";
        disk_at(usb, 62333952, "8:16");
        write_file(usb / "device" / "model", "Extreme");
        partition_at(usb / "sdb1", 62331904, "8:17");
        fs::create_directory_symlink(usb, block() / "sdb");

        // Thunderbolt shows in the link to the device.
        disk("sdc", 2048, "8:32");
        fs::create_directories(dir / "sys/devices/pci0000:00/thunderbolt0/0-1/disk");
        fs::create_directory_symlink(dir / "sys/devices/pci0000:00/thunderbolt0/0-1/disk", block() / "sdc" / "device");

        // The removable flag 1 is the one thing here that marks this drive as external.
        disk("sr0", 4096, "11:0", "1");
        disk("loop0", 0, "7:0");
        disk("loop3", 2048, "7:3");
        // Both RAM disks have a size above 0, so they must be left out by their kind. By contrast
        // loop0 and mmcblk0 drop out because their size is 0.
        disk("ram0", 8192, "1:0");
        disk("zram0", 8192, "252:0");
        disk("mmcblk0", 0, "179:0", "0"); // a card reader without a card

        // Each line carries both the number and the path of its device, such as 8:2 and /dev/sda2.
        // Keep them in step with the dev files written above. The proc line belongs to no disk.
        write_file(dir / "mountinfo",
                   "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                   "30 22 8:2 / /mnt/My\\040Films rw - ntfs3 /dev/sda2 rw\n"
                   "31 22 8:2 / /mnt/again rw - ntfs3 /dev/sda2 rw\n"
                   "40 22 8:17 / /media/shoot rw,nosuid shared:5 master:1 - exfat /dev/sdb1 rw\n"
                   "41 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
                   "42 22 0:5 / /proc rw - proc proc rw\n");

        fs::create_directories(labels());
        fs::create_directories(dir / "dev");
        // Seen from the label folder, ../../sda1 is sda1 in the temporary dev folder. No such node
        // is created, so a label has to be taken from the link's text without its target existing.
        // Stale names an unknown device and Elsewhere leads out of the dev folder, so sda2 gets no
        // label.
        fs::create_symlink("../../sda1", labels() / "EFI");
        fs::create_symlink("../../sdb1", labels() / "SHOOT\\x20DAY");
        fs::create_symlink("../../sdz9", labels() / "Stale");
        fs::create_symlink("/elsewhere/sda2", labels() / "Elsewhere");
    }

    fs::path block() const { return dir / "sys/block"; }
    fs::path labels() const { return dir / "dev/disk/by-label"; }

    void disk_at(const fs::path& folder, std::int64_t sectors, const std::string& number,
                 const std::string& removable = "0")
    {
        write_file(folder / "size", std::to_string(sectors) + "\n");
        write_file(folder / "dev", number + "\n");
        write_file(folder / "removable", removable + "\n");
    }
    void disk(const std::string& name, std::int64_t sectors, const std::string& number,
              const std::string& removable = "0")
    {
        disk_at(block() / name, sectors, number, removable);
    }
    void partition_at(const fs::path& folder, std::int64_t sectors, const std::string& number)
    {
        write_file(folder / "size", std::to_string(sectors) + "\n");
        write_file(folder / "dev", number + "\n");
        write_file(folder / "partition", "1\n");
    }
    void partition(const std::string& disk_name, const std::string& name, std::int64_t sectors,
                   const std::string& number)
    {
        partition_at(block() / disk_name / name, sectors, number);
    }

    SysfsBackend backend() const
    {
        // The fields are set by position, so their order has to follow the declaration of
        // SysfsLocations.
        return SysfsBackend(SysfsLocations{block(), dir / "sys/dev/block", dir / "mountinfo", labels(), dir / "dev"});
    }

    tsvo::testing::TempDir dir;
};

TEST_F(SysfsBackendTest, ListsDisksThenTheirPartitions)
{
    // Disks are in name order, each followed by its partitions. A name is taken from the label,
    // then the disk's model, then the file-system type, then the device name: sdb1 has both a
    // label and a model and shows SHOOT DAY, while nvme0n1p2 has neither and shows ext4.
    const std::vector<StorageDevice> expected = {
        // Loop devices are never internal; named by the mounted file system.
        {"loop3", "squashfs", "/dev/loop3", 1048576, "/snap/core/1", false, true},
        {"nvme0n1", "nvme0n1", "/dev/nvme0n1", 512110190592, "", true, true},
        {"nvme0n1p2", "ext4", "/dev/nvme0n1p2", 511488000000, "/", true, false},
        {"sda", "Samsung SSD 860", "/dev/sda", 500107862016, "", true, true},
        {"sda1", "EFI", "/dev/sda1", 536870912, "", true, false},
        // The first mount wins, its escaped blank undone; the disk's model
        // comes before the file-system type.
        {"sda2", "Samsung SSD 860", "/dev/sda2", 499200000000, "/mnt/My Films", true, false},
        {"sdb", "Extreme", "/dev/sdb", 31914983424, "", false, true},
        {"sdb1", "SHOOT DAY", "/dev/sdb1", 31913934848, "/media/shoot", false, false},
        {"sdc", "sdc", "/dev/sdc", 1048576, "", false, true},
        {"sr0", "sr0", "/dev/sr0", 2097152, "", false, true},
    };
    EXPECT_EQ(backend().devices(), expected);
}

TEST_F(SysfsBackendTest, MissingFilesGiveNoDevicesRatherThanErrors)
{
    const SysfsBackend empty(SysfsLocations{dir / "none/block", dir / "none/dev", dir / "none/mountinfo",
                                            dir / "none/by-label", dir / "none"});
    EXPECT_TRUE(empty.devices().empty());

    // Unreadable mount and label information only costs names and mount points.
    const SysfsBackend bare(SysfsLocations{block(), dir / "none/dev", dir / "none/mountinfo", dir / "none/by-label",
                                           dir / "dev"});
    const auto devices = bare.devices();
    // The count is the same as with full information. It is asserted because fixed indexes follow:
    // 2 is nvme0n1p2 and 4 is sda1.
    ASSERT_EQ(devices.size(), 10u);
    EXPECT_EQ(devices[4].name, "Samsung SSD 860") << "sda1 falls back on its disk's model";
    EXPECT_EQ(devices[2].name, "nvme0n1p2");
    EXPECT_TRUE(devices[2].mount_point.isEmpty());
}

TEST_F(SysfsBackendTest, OnlyBlockDevicesUnderDevHaveASize)
{
    // A regular file, a character device, a missing node, a relative path and a folder outside
    // /dev each give 0 and no exception.
    for (const fs::path& path : {dir / "mountinfo", fs::path("/dev/null"), fs::path("/dev/no-such-device"),
                                 fs::path("sda"), fs::path("/sys/block")}) {
        EXPECT_EQ(backend().size_for_path(path), 0) << path;
    }
}

TEST(LinuxTextTest, EscapesAreUndone)
{
    // An escape needs a backslash and three octal digits: \040 is 32, a blank. With two digits, or
    // with an 8 among them, the text stays as it was.
    const std::vector<std::pair<std::string, std::string>> octal = {
        {"/mnt/My\\040Films", "/mnt/My Films"},
        {"/a\\011b\\012c\\134d", "/a\tb\nc\\d"},
        {"/trailing\\04", "/trailing\\04"},
        {"/not\\089", "/not\\089"},
        {"plain", "plain"},
    };
    for (const auto& [text, expected] : octal) {
        EXPECT_EQ(unescape_octal(text), expected) << text;
    }
    // Here an escape is \x and two hexadecimal digits in either case, so \x2f gives a slash and
    // \x5C a backslash. Incomplete or invalid ones are left alone.
    const std::vector<std::pair<std::string, std::string>> hex = {
        {"SHOOT\\x20DAY", "SHOOT DAY"},
        {"A\\x2fB\\x5C", "A/B\\"},
        {"end\\x2", "end\\x2"},
        {"bad\\xzz", "bad\\xzz"},
        {"plain", "plain"},
    };
    for (const auto& [text, expected] : hex) {
        EXPECT_EQ(unescape_hex(text), expected) << text;
    }
}

} // namespace
} // namespace tsvo
