#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <QString>

#include "core/records/storage_records.hpp"
#include "services/storage_devices/property_list.hpp"

namespace tsvo {

// How macOS describes its disks: the property lists `diskutil list -plist`
// and `diskutil info -plist DEVICE` print, turned into devices. Kept apart
// from running diskutil so saved outputs can be read anywhere.

// The devices of a `diskutil list -plist` output, in its order: each disk
// of "AllDisksAndPartitions" with a DeviceIdentifier, followed by those of
// its "Partitions" that have one. A partition that does not say whether it
// is internal is as internal as its disk.
std::vector<StorageDevice> devices_from_disk_list(const PropertyList& list);

// The size a `diskutil info -plist` output gives: "TotalSize", else
// "Size", else 0.
std::int64_t size_from_disk_info(const PropertyList& info);

// The character device of an identifier: /dev/rdisk4s1 for disk4s1; an
// identifier naming the raw device already (rdisk7) is kept.
std::filesystem::path raw_device_path(const QString& identifier);

} // namespace tsvo
