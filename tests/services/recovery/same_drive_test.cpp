/*
 * Checks when a source and a destination count as being on one drive. Most cases use a made-up
 * sysfs tree and hand-filled stat structures, so they need no real disks or device nodes. A block
 * device is traced through the tree to its whole disk, while an image file is compared by the file
 * system it lies on. The last test uses real paths instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "services/recovery/same_drive.hpp"
#include "support/temp_dir.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// A sysfs tree like the kernel's: /dev/block/MAJ:MIN links into the
// device folders, a partition being a folder with a "partition" file
// inside its disk's folder.
class SameDriveTest : public ::testing::Test {
protected:
    SameDriveTest()
    {
        const fs::path block = dir / "devices/pci0000:00/ata1/block";
        add("8:0", block / "sda");
        add("8:1", block / "sda/sda1", true);
        add("8:2", block / "sda/sda2", true);
        add("8:16", block / "sdb");
        add("259:3", dir / "devices/virtual/block/nvme0n1/nvme0n1p1", true);
    }

    // The "partition" file is what marks a folder as part of a disk, so the lookup knows to go up
    // to the parent.
    void add(const std::string& number, const fs::path& folder, bool partition = false)
    {
        fs::create_directories(folder);
        if (partition) {
            write_file(folder / "partition", "1\n");
        }
        fs::create_directories(dir / "dev/block");
        // The link is relative to dev/block, so it resolves wherever the temporary folder lies.
        fs::create_symlink(fs::relative(folder, dir / "dev/block"), dir / "dev/block" / number);
    }

    // st_rdev names the disk itself and st_dev only the place of its node, so a comparison by
    // st_dev would match the wrong thing.
    static struct stat block_device(unsigned major_number, unsigned minor_number)
    {
        struct stat status {};
        status.st_mode = S_IFBLK | 0660;
        status.st_dev = makedev(0, 5);   // the device node lives on /dev
        status.st_rdev = makedev(major_number, minor_number);
        return status;
    }

    static struct stat on_device(unsigned major_number, unsigned minor_number, mode_t type = S_IFDIR)
    {
        struct stat status {};
        status.st_mode = type | 0755;
        status.st_dev = makedev(major_number, minor_number);
        return status;
    }

    testing::TempDir dir;
};

TEST_F(SameDriveTest, ABlockDeviceIsComparedAsAWholeDisk)
{
    // Resolved, because the lookup returns the real folder behind the link.
    const fs::path sda = fs::canonical(dir / "devices/pci0000:00/ata1/block/sda");
    EXPECT_EQ(recovery::whole_disk_of(makedev(8, 0), dir.path()), sda);
    // 8:2 leads to sda/sda2, whose "partition" file sends the lookup up to sda.
    EXPECT_EQ(recovery::whole_disk_of(makedev(8, 2), dir.path()), sda);
    EXPECT_EQ(recovery::whole_disk_of(makedev(7, 7), dir.path()), std::nullopt);

    struct Case {
        const char* name;
        struct stat source;
        struct stat destination;
        bool same;
    };
    // The last case lies on 8:2 and 8:1, two partitions of one disk, and is still not the same
    // drive: image files are compared by device number and not by disk.
    const std::vector<Case> cases = {
        {"the disk, into one of its partitions", block_device(8, 0), on_device(8, 1), true},
        {"a partition, into another partition of its disk", block_device(8, 2), on_device(8, 1), true},
        {"a disk, into another disk", block_device(8, 16), on_device(8, 1), false},
        {"an unknown device number", block_device(9, 9), on_device(8, 1), false},
        {"a destination on no block device", block_device(8, 0), on_device(0, 44), false},
        {"an image file, on the destination's file system", on_device(8, 1, S_IFREG), on_device(8, 1), true},
        {"an image file, elsewhere", on_device(8, 2, S_IFREG), on_device(8, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recovery::on_same_drive(c.source, c.destination, dir.path()), c.same);
    }
}

TEST_F(SameDriveTest, PathsThatCannotBeExaminedAreNotOnTheSameDrive)
{
    write_file(dir / "image.img", "x");
    EXPECT_TRUE(recovery::on_same_drive(dir / "image.img", dir.path()));
    // An empty path, as a candidate without a source has it.
    EXPECT_FALSE(recovery::on_same_drive(fs::path(), dir.path()));
    EXPECT_FALSE(recovery::on_same_drive(dir / "missing.img", dir.path()));
    EXPECT_FALSE(recovery::on_same_drive(dir / "image.img", dir / "missing"));
}

} // namespace
} // namespace tsvo
