#pragma once

#include <cstdint>
#include <filesystem>

#include <QString>

namespace tsvo {

// A disk or volume a recovery scan can read from.
struct StorageDevice {
    QString identifier{};             // the system's own name: disk4, disk4s1, sda1
    QString name{};                   // what the operator knows it by
    std::filesystem::path raw_path{}; // the device node read from
    std::int64_t size = 0;            // bytes; 0 when the system does not tell
    QString mount_point{};            // empty when not mounted
    bool internal = false;
    bool whole_disk = false;

    bool operator==(const StorageDevice&) const = default;
};

// A byte count in binary units with one decimal: 512 -> "512.0 B",
// 500107862016 -> "465.8 GB". Petabytes are the largest unit.
QString device_size_text(std::int64_t bytes);

// "{name}  •  {size}  •  {Internal|External} {Disk|Volume}  •  {identifier}",
// then "  •  {mount point}" when mounted.
QString display_name(const StorageDevice& device);

} // namespace tsvo
