/*
 * Gives callers a sorted device list and the size of a raw device, leaving the actual reading to a
 * backend fixed at construction. The preprocessor picks the platform's backend, and list_devices
 * orders whatever the backend returns.
 */
#include "services/storage_device_service.hpp"

#include <algorithm>
#include <tuple>

#include "core/text.hpp"
#include "services/storage_devices/diskutil_backend.hpp"
#include "services/storage_devices/sysfs_backend.hpp"

namespace tsvo {

namespace {

std::shared_ptr<const StorageDeviceBackend> system_backend()
{
#if defined(__APPLE__)
    return std::make_shared<const DiskutilBackend>();
#elif defined(__linux__)
    return std::make_shared<const SysfsBackend>();
#else
    return std::make_shared<const NoDeviceBackend>();
#endif
}

} // namespace

// A null backend selects the platform's own, so both queries can dereference backend_ without a
// check.
StorageDeviceService::StorageDeviceService(std::shared_ptr<const StorageDeviceBackend> backend)
    : backend_(backend ? std::move(backend) : system_backend())
{
}

std::vector<StorageDevice> StorageDeviceService::list_devices() const
{
    std::vector<StorageDevice> devices = backend_->devices();
    sort_devices(devices);
    return devices;
}

std::int64_t StorageDeviceService::size_for_path(const std::filesystem::path& path) const
{
    return backend_->size_for_path(path);
}

void sort_devices(std::vector<StorageDevice>& devices)
{
    const auto key = [](const StorageDevice& device) {
        // Tuples compare left to right and false sorts before true, so whole_disk is negated: an
        // external whole disk starts (false, false) and precedes an external partition's (false,
        // true).
        return std::make_tuple(device.internal, !device.whole_disk, casefold(device.name));
    };
    // Stable, so devices with equal keys keep the backend's order.
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const StorageDevice& a, const StorageDevice& b) { return key(a) < key(b); });
}

} // namespace tsvo
