/*
 * Tells whether a restore would write to the disk it reads, by resolving device numbers through
 * sysfs. The path overload gathers both statuses and hands them to the status overload, which
 * calls whole_disk_of only for a block-device source.
 */
#include "services/recovery/same_drive.hpp"

#include <system_error>

#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace tsvo::recovery {

std::optional<fs::path> whole_disk_of(dev_t device, const fs::path& sysfs_root)
{
    const fs::path link =
        sysfs_root / "dev" / "block" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    std::error_code error;
    // The sysfs entry is a link, so it must be resolved before its parent means anything: 8:1 may
    // lead to .../block/sda/sda1, whose "partition" file makes the result .../block/sda.
    const fs::path folder = fs::canonical(link, error);
    if (error) {
        return std::nullopt;
    }
    if (fs::exists(folder / "partition", error)) {
        return folder.parent_path();
    }
    return folder;
}

bool on_same_drive(const struct stat& source, const struct stat& destination, const fs::path& sysfs_root)
{
    if (!S_ISBLK(source.st_mode)) {
        return source.st_dev == destination.st_dev;
    }
    const auto source_disk = whole_disk_of(source.st_rdev, sysfs_root);
    const auto destination_disk = whole_disk_of(destination.st_dev, sysfs_root);
    // Both disks must be known before the values are compared, as an empty optional may not be
    // dereferenced.
    return source_disk && destination_disk && *source_disk == *destination_disk;
}

bool on_same_drive(const fs::path& source, const fs::path& destination, const fs::path& sysfs_root)
{
    if (source.empty()) {
        return false;
    }
    struct stat source_status {};
    struct stat destination_status {};
    if (::stat(source.c_str(), &source_status) != 0 || ::stat(destination.c_str(), &destination_status) != 0) {
        return false;
    }
    return on_same_drive(source_status, destination_status, sysfs_root);
}

} // namespace tsvo::recovery
