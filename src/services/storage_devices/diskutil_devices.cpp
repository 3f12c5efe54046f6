/*
 * Turns parsed diskutil output into device records and sizes. Disks are walked in order, with the
 * partitions of each directly after it, and one helper builds both kinds of record. Missing or
 * wrongly typed entries fall back to defaults, so an unexpected layout gives fewer devices or
 * emptier fields rather than an exception.
 */
#include "services/storage_devices/diskutil_devices.hpp"

namespace tsvo {

namespace {

StorageDevice device_from(const PropertyList& entry, bool whole_disk, bool internal_fallback)
{
    StorageDevice device;
    device.identifier = entry.string_value(QStringLiteral("DeviceIdentifier"));
    // The first non-empty entry wins: a partition without a volume or media name is called by its
    // Content, and one with none of the three by its identifier.
    for (const char* key : {"VolumeName", "MediaName", "Content"}) {
        device.name = entry.string_value(QString::fromLatin1(key));
        if (!device.name.isEmpty()) {
            break;
        }
    }
    if (device.name.isEmpty()) {
        device.name = device.identifier;
    }
    device.raw_path = raw_device_path(device.identifier);
    device.size = entry.integer_value(QStringLiteral("Size"), 0);
    device.mount_point = entry.string_value(QStringLiteral("MountPoint"));
    device.internal = entry.boolean_value(QStringLiteral("Internal"), internal_fallback);
    device.whole_disk = whole_disk;
    return device;
}

bool has_identifier(const PropertyList& entry)
{
    // string_value is empty for a missing key and for a value that is not a string, so one test
    // covers both.
    return entry.is_dictionary() && !entry.string_value(QStringLiteral("DeviceIdentifier")).isEmpty();
}

} // namespace

std::vector<StorageDevice> devices_from_disk_list(const PropertyList& list)
{
    std::vector<StorageDevice> devices;
    const PropertyList* disks = list.find(QStringLiteral("AllDisksAndPartitions"));
    if (disks == nullptr || disks->type != PropertyList::Type::Array) {
        return devices;
    }
    for (const auto& disk : disks->items) {
        if (!has_identifier(disk)) {
            continue;
        }
        // A disk that does not say whether it is internal counts as external, and its partitions
        // inherit that answer below.
        const StorageDevice whole = device_from(disk, true, false);
        devices.push_back(whole);
        const PropertyList* partitions = disk.find(QStringLiteral("Partitions"));
        if (partitions == nullptr || partitions->type != PropertyList::Type::Array) {
            // The disk itself is already in the list; only its partitions are skipped.
            continue;
        }
        for (const auto& partition : partitions->items) {
            if (has_identifier(partition)) {
                devices.push_back(device_from(partition, false, whole.internal));
            }
        }
    }
    return devices;
}

std::int64_t size_from_disk_info(const PropertyList& info)
{
    // A TotalSize of 0 is still returned; Size counts only when TotalSize is missing or not an
    // integer.
    return info.integer_value(QStringLiteral("TotalSize"), info.integer_value(QStringLiteral("Size"), 0));
}

std::filesystem::path raw_device_path(const QString& identifier)
{
    const QString name = identifier.startsWith('r') ? identifier : QStringLiteral("r") + identifier;
    return std::filesystem::path("/dev") / name.toStdString();
}

} // namespace tsvo
