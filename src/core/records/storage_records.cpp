/*
 * Builds the operator-facing text for a storage device, with display_name calling device_size_text
 * for the size part.
 */
#include "core/records/storage_records.hpp"

#include <array>

namespace tsvo {

QString device_size_text(std::int64_t bytes)
{
    static constexpr std::array<const char*, 6> units = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The second condition keeps the index inside the table, so huge values stay in PB. 1536 is
    // divided once and gives "1.5 KB"; 1023 is not divided and gives "1023.0 B".
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    return QString::asprintf("%.1f %s", value, units[unit]);
}

QString display_name(const StorageDevice& device)
{
    const QString separator = QStringLiteral("  \u2022  ");
    QString text = device.name + separator + device_size_text(device.size) + separator +
                   (device.internal ? QStringLiteral("Internal ") : QStringLiteral("External ")) +
                   (device.whole_disk ? QStringLiteral("Disk") : QStringLiteral("Volume")) + separator +
                   device.identifier;
    if (!device.mount_point.isEmpty()) {
        text += separator + device.mount_point;
    }
    return text;
}

} // namespace tsvo
