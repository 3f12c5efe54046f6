#pragma once

#include <chrono>

#include <QString>

#include "services/storage_devices/device_backend.hpp"

namespace tsvo {

// The devices macOS reports through diskutil (see diskutil_devices.hpp).
class DiskutilBackend : public StorageDeviceBackend {
public:
    explicit DiskutilBackend(QString program = QStringLiteral("/usr/sbin/diskutil"),
                             std::chrono::milliseconds limit = std::chrono::seconds(15));

    std::vector<StorageDevice> devices() const override;
    // Asks diskutil only about paths under /dev/.
    std::int64_t size_for_path(const std::filesystem::path& path) const override;

private:
    QString program_;
    std::chrono::milliseconds limit_;
};

} // namespace tsvo
