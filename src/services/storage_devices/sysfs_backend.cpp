/*
 * Builds the device list from sysfs, the mount table and udev's label links, and finds the size of
 * a single block device by its number. The list is made by reading mounts and labels once, then
 * walking disks and their partitions in path order, matching mounts by "MAJ:MIN" and labels by
 * kernel name. A source that cannot be read counts as empty, which leaves fields blank or devices
 * out instead of ending the call.
 */
#include "services/storage_devices/sysfs_backend.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/sysmacros.h>
#include <sys/ioctl.h>
#endif

#include "services/storage_devices/linux_text.hpp"

namespace tsvo {

namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs file, blanks trimmed; empty when it
// cannot be read.
std::string first_line(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const auto begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    // For "  ab " the first kept position is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    return line.substr(begin, line.find_last_not_of(" \t\r\n") - begin + 1);
}

// A "size" file counts 512-byte sectors whatever the device's own sector size.
std::int64_t size_in_bytes(const fs::path& size_file)
{
    // std::stoll throws on text that does not begin with a number and on values out of range; both
    // end as 0, like an empty file.
    try {
        const std::string text = first_line(size_file);
        std::size_t used = 0;
        const long long sectors = text.empty() ? 0 : std::stoll(text, &used);
        // Comparing the used length refuses trailing text such as "8x". A count of 2048 gives
        // 1048576 bytes.
        return used == text.size() && sectors > 0 ? static_cast<std::int64_t>(sectors) * 512 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Directory order is unspecified, so sorting makes the result repeatable, and read_labels depends
// on it to choose between labels. An error part way keeps the entries found so far.
std::vector<fs::path> sorted_entries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The parts of a mount table line that devices() needs; type stays empty when the line gives none.
struct Mount {
    std::string device_number; // "MAJ:MIN"
    std::string mount_point;
    std::string type;
};

std::vector<Mount> read_mounts(const fs::path& mountinfo)
{
    std::vector<Mount> mounts;
    std::ifstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        // The mount point is the fifth word, and the search below starts just past it.
        if (words.size() < 5) {
            continue;
        }
        // Unescaping comes after the split, so /media/My\040Disk stays one word and then becomes
        // "/media/My Disk".
        Mount mount{words[2], unescape_octal(words[4]), {}};
        // The number of optional fields before the "-" varies, so the type is found from the
        // separator. In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" the separator is word 6,
        // counting from 0, and the type is word 7, ext4.
        const auto separator = std::find(words.begin() + 5, words.end(), "-");
        if (separator != words.end() && separator + 1 != words.end()) {
            mount.type = unescape_octal(*(separator + 1));
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// Kernel name -> label, from the links udev keeps; the first label in
// name order wins for a device with several.
std::map<std::string, std::string> read_labels(const fs::path& labels, const fs::path& devices)
{
    std::map<std::string, std::string> by_device;
    const fs::path device_folder = devices.lexically_normal();
    for (const auto& link : sorted_entries(labels)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(link, error);
        if (error) {
            continue;
        }
        // Resolved by text alone: ../../sda1 seen from /dev/disk/by-label becomes /dev/sda1.
        const fs::path resolved = (target.is_absolute() ? target : labels / target).lexically_normal();
        // Only links straight into the device folder count, because the map is keyed by kernel
        // name; a target under /dev/mapper is passed over.
        if (resolved.parent_path() == device_folder) {
            by_device.try_emplace(resolved.filename().string(), unescape_hex(link.filename().string()));
        }
    }
    return by_device;
}

// Whether the device hangs off a bus for media that come and go.
bool attached_from_outside(const fs::path& sysfs_entry)
{
    // Entries in /sys/block are symbolic links, so the bus shows only in the resolved path.
    for (const auto& path : {sysfs_entry, sysfs_entry / "device"}) {
        std::error_code error;
        const std::string resolved = fs::canonical(path, error).string();
        if (error) {
            continue;
        }
        // The leading slash ties "/usb" and "/mmc" to the start of a path component, such as usb1;
        // the other two match anywhere.
        for (const char* mark : {"/usb", "/mmc", "firewire", "thunderbolt"}) {
            if (resolved.find(mark) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool starts_with(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start of the text.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

SysfsBackend::SysfsBackend(SysfsLocations locations) : locations_(std::move(locations)) {}

std::vector<StorageDevice> SysfsBackend::devices() const
{
    const std::vector<Mount> mounts = read_mounts(locations_.mountinfo);
    const std::map<std::string, std::string> labels = read_labels(locations_.labels, locations_.devices);

    std::vector<StorageDevice> devices;
    // Serves disks and partitions alike. A partition is given its disk's model and internal flag
    // rather than values of its own.
    const auto add = [&](const fs::path& folder, const std::string& name, bool whole_disk, bool internal,
                         const std::string& model) {
        const std::int64_t size = size_in_bytes(folder / "size");
        // A size file that is missing or unreadable also gives 0, so such a device is left out
        // too.
        if (size == 0) {
            return;
        }
        StorageDevice device;
        device.identifier = QString::fromStdString(name);
        device.raw_path = fs::path("/dev") / name;
        device.size = size;
        device.internal = internal;
        device.whole_disk = whole_disk;
        const std::string number = first_line(folder / "dev");
        std::string mount_type;
        // A device without a readable number stays unmounted. If it is mounted in several places,
        // the first line of the mount table wins.
        const auto mount = std::find_if(mounts.begin(), mounts.end(),
                                        [&](const Mount& m) { return !number.empty() && m.device_number == number; });
        if (mount != mounts.end()) {
            device.mount_point = QString::fromStdString(mount->mount_point);
            mount_type = mount->type;
        }
        const auto label = labels.find(name);
        // The model comes before the mount type, so the type names a device only when label and
        // model are both empty. The kernel name closes the list so that a name is found.
        for (const std::string& candidate :
             {label != labels.end() ? label->second : std::string(), model, mount_type, name}) {
            if (!candidate.empty()) {
                device.name = QString::fromStdString(candidate);
                break;
            }
        }
        devices.push_back(std::move(device));
    };

    for (const auto& disk : sorted_entries(locations_.block)) {
        const std::string name = disk.filename().string();
        if (starts_with(name, "ram") || starts_with(name, "zram")) {
            continue;
        }
        // The file must read exactly "0": a disk whose removable file cannot be read counts as
        // external.
        const bool internal = first_line(disk / "removable") == "0" && !starts_with(name, "loop") &&
                              !attached_from_outside(disk);
        const std::string model = first_line(disk / "device" / "model");
        // A disk left out for its size still has its partitions examined below.
        add(disk, name, true, internal, model);
        for (const auto& child : sorted_entries(disk)) {
            std::error_code error;
            // A partition's folder holds a file named "partition", which tells it from the disk's
            // other subfolders, such as queue.
            if (fs::is_directory(child, error) && fs::exists(child / "partition", error)) {
                add(child, child.filename().string(), false, internal, model);
            }
        }
    }
    return devices;
}

std::int64_t SysfsBackend::size_for_path(const fs::path& path) const
{
    if (!starts_with(path.string(), "/dev/")) {
        return 0;
    }
    struct stat status {};
    // stat follows symbolic links, so a by-label link is accepted when it leads to a block device.
    if (::stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return 0;
    }
    // The number finds the sysfs entry whatever name the path uses; major 8 and minor 1 give the
    // folder "8:1".
    const std::string number =
        std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
    if (const std::int64_t size = size_in_bytes(locations_.block_by_number / number / "size"); size > 0) {
        return size;
    }
#if defined(__linux__)
    // Reached when sysfs gives no positive size. A device that cannot be opened, for instance for
    // lack of permission, gives 0.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    std::uint64_t bytes = 0;
    // This request reports bytes rather than sectors, so nothing is multiplied by 512 here.
    const bool known = ::ioctl(descriptor, BLKGETSIZE64, &bytes) == 0;
    ::close(descriptor);
    return known ? static_cast<std::int64_t>(bytes) : 0;
#else
    return 0;
#endif
}

} // namespace tsvo
