#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace tsvo::recovery {

// The whole disk that holds the block device `device`, as its sysfs folder
// (found through <sysfs_root>/dev/block/MAJ:MIN; a partition's disk is the
// folder above it). Nothing when the number is unknown there.
std::optional<std::filesystem::path> whole_disk_of(dev_t device,
                                                   const std::filesystem::path& sysfs_root = "/sys");

// Whether a restore from a source with status `source` into a folder with
// status `destination` would write to the medium it reads. A block-device
// source is compared as a whole disk with the whole disk of the
// destination's file system, since the node's own device number is that
// of /dev; a device number that cannot be resolved counts as not the same.
// Anything else compares the device numbers of the two file systems.
bool on_same_drive(const struct stat& source, const struct stat& destination,
                   const std::filesystem::path& sysfs_root = "/sys");

// The same for paths (following links); false when either cannot be
// examined or the source path is empty.
bool on_same_drive(const std::filesystem::path& source, const std::filesystem::path& destination,
                   const std::filesystem::path& sysfs_root = "/sys");

} // namespace tsvo::recovery
