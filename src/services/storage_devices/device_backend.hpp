#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/records/storage_records.hpp"

namespace tsvo {

// Where the devices of one kind of system come from. Backends only read:
// none mounts, unmounts or writes to a medium.
class StorageDeviceBackend {
public:
    virtual ~StorageDeviceBackend() = default;
    // Every device, in no particular order.
    virtual std::vector<StorageDevice> devices() const = 0;
    // The size in bytes of the raw device at `path`; 0 when it is not one.
    virtual std::int64_t size_for_path(const std::filesystem::path& path) const = 0;
};

// For systems without a way to list devices: none, and no sizes.
class NoDeviceBackend : public StorageDeviceBackend {
public:
    std::vector<StorageDevice> devices() const override { return {}; }
    std::int64_t size_for_path(const std::filesystem::path&) const override { return 0; }
};

} // namespace tsvo
