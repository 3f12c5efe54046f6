#pragma once

#include <filesystem>

#include "services/storage_devices/device_backend.hpp"

namespace tsvo {

// The folders and files the Linux backend reads; tests point them at a
// tree of their own.
struct SysfsLocations {
    std::filesystem::path block = "/sys/block";              // one entry per disk
    std::filesystem::path block_by_number = "/sys/dev/block"; // "MAJ:MIN" entries
    std::filesystem::path mountinfo = "/proc/self/mountinfo";
    std::filesystem::path labels = "/dev/disk/by-label";
    std::filesystem::path devices = "/dev";

    bool operator==(const SysfsLocations&) const = default;
};

// The block devices Linux lists in sysfs, runs no program and opens no
// device for writing. RAM disks and devices of size 0 are left out. A
// device is internal when it is not removable, not a loop device and not
// attached through USB, MMC, FireWire or Thunderbolt. Its name is the first
// of: its file-system label, its disk's model, the type of the file system
// mounted from it, its kernel name.
class SysfsBackend : public StorageDeviceBackend {
public:
    explicit SysfsBackend(SysfsLocations locations = {});

    std::vector<StorageDevice> devices() const override;
    // For a block device under /dev/: its size from sysfs, else from the
    // device itself opened read-only.
    std::int64_t size_for_path(const std::filesystem::path& path) const override;

private:
    SysfsLocations locations_;
};

} // namespace tsvo
