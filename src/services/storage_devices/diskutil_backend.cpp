/*
 * Runs diskutil once per query, parses the property list it prints and passes the result on to be
 * turned into devices or a size. Nothing is cached, and a failed run or malformed output reaches
 * the caller as an exception.
 */
#include "services/storage_devices/diskutil_backend.hpp"

#include "services/storage_devices/diskutil_devices.hpp"
#include "services/storage_devices/program_output.hpp"
#include "services/storage_devices/property_list.hpp"

namespace tsvo {

DiskutilBackend::DiskutilBackend(QString program, std::chrono::milliseconds limit)
    : program_(std::move(program)), limit_(limit)
{
}

std::vector<StorageDevice> DiskutilBackend::devices() const
{
    return devices_from_disk_list(
        parse_property_list(program_output(program_, {QStringLiteral("list"), QStringLiteral("-plist")}, limit_)));
}

std::int64_t DiskutilBackend::size_for_path(const std::filesystem::path& path) const
{
    const QString text = QString::fromStdString(path.string());
    // Checked before the run, so an ordinary file costs no process.
    if (!text.startsWith(QStringLiteral("/dev/"))) {
        return 0;
    }
    return size_from_disk_info(parse_property_list(
        program_output(program_, {QStringLiteral("info"), QStringLiteral("-plist"), text}, limit_)));
}

} // namespace tsvo
