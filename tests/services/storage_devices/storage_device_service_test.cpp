/*
 * Checks the order in which StorageDeviceService lists devices and that it passes size queries to
 * its backend. A fixed backend supplies the devices for most tests, while the last test uses the
 * service's default backend on the running machine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QStringList>

#include "services/storage_device_service.hpp"

namespace tsvo {
namespace {

class FixedBackend : public StorageDeviceBackend {
public:
    explicit FixedBackend(std::vector<StorageDevice> devices) : devices_(std::move(devices)) {}
    std::vector<StorageDevice> devices() const override { return devices_; }
    std::int64_t size_for_path(const std::filesystem::path& path) const override
    {
        // One path has a size, so a result of 4096 can only have come from this backend.
        return path == "/dev/sdb" ? 4096 : 0;
    }

private:
    std::vector<StorageDevice> devices_;
};

StorageDevice device(const char* identifier, const char* name, bool internal, bool whole_disk)
{
    // The size is the same for each device and the mount point empty, so neither can decide the
    // order.
    return StorageDevice{identifier, name, std::filesystem::path("/dev") / identifier, 1, "", internal, whole_disk};
}

TEST(StorageDeviceServiceTest, ExternalFirstThenWholeDisksThenNamesCaseless)
{
    // External devices come first: the whole disks card and Disk, then the partitions ALPHA and
    // Zebra. The internal ones follow the same rule, with boot before Boot because that is how
    // they were passed in, so the sort has to be stable.
    const StorageDeviceService service(std::make_shared<const FixedBackend>(std::vector<StorageDevice>{
        device("sda1", "boot", true, false),
        device("sda", "Samsung", true, true),
        device("sdb1", "Zebra", false, false),
        device("nvme0n1", "apple", true, true),
        device("sdb", "card", false, true),
        device("sdc1", "ALPHA", false, false),
        device("sdc", "Disk", false, true),
        device("sda2", "Boot", true, false),
    }));
    QStringList order;
    for (const auto& listed : service.list_devices()) {
        order.append(listed.identifier);
    }
    // Names equal but for case keep the backend's order.
    EXPECT_EQ(order, (QStringList{"sdb", "sdc", "sdc1", "sdb1", "nvme0n1", "sda", "sda1", "sda2"}));
}

TEST(StorageDeviceServiceTest, SizesComeFromTheBackend)
{
    const StorageDeviceService service(std::make_shared<const FixedBackend>(std::vector<StorageDevice>{}));
    EXPECT_TRUE(service.list_devices().empty());
    EXPECT_EQ(service.size_for_path("/dev/sdb"), 4096);
    EXPECT_EQ(service.size_for_path("/tmp/sdb"), 0);
}

TEST(StorageDeviceServiceTest, ThisMachinesDevicesAreListedWithoutError)
{
    // The devices differ from machine to machine, so only properties that hold for each listed
    // device are checked, and an empty list passes too.
    const StorageDeviceService service;
    for (const auto& listed : service.list_devices()) {
        EXPECT_FALSE(listed.identifier.isEmpty());
#if defined(__linux__)
        EXPECT_GT(listed.size, 0) << "sysfs devices of size 0 are left out";
#endif
    }
    EXPECT_EQ(service.size_for_path("/etc/hostname"), 0);
}

} // namespace
} // namespace tsvo
