#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/records/storage_records.hpp"
#include "services/storage_devices/device_backend.hpp"

namespace tsvo {

// The disks and volumes a recovery scan can read from, and the size of a
// raw device. Reads what the system reports and nothing more: it never
// mounts, unmounts or writes to any medium.
class StorageDeviceService {
public:
    // backend: where the devices come from; this system's own when absent
    // (diskutil on macOS, sysfs on Linux, none elsewhere).
    explicit StorageDeviceService(std::shared_ptr<const StorageDeviceBackend> backend = nullptr);

    // Every device, sorted (see sort_devices).
    std::vector<StorageDevice> list_devices() const;

    // The size in bytes of the raw device at `path`; 0 for anything else.
    std::int64_t size_for_path(const std::filesystem::path& path) const;

private:
    std::shared_ptr<const StorageDeviceBackend> backend_;
};

// External devices before internal ones, whole disks before partitions,
// then by name regardless of case.
void sort_devices(std::vector<StorageDevice>& devices);

} // namespace tsvo
