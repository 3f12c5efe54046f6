/*
 * Signal handling only sets a flag; the program polls it between steps and does the cleanup in
 * ordinary code, where removing files is allowed. The folder to delete is shared through one
 * global path, which the caller must fill in once the folder exists. The tree helpers all go
 * through one walker that visits regular files and passes over symlinks, so measuring, dropping,
 * warming and checking residency cover the same set of files. A benchmark drops or reads a tree
 * first and then asks what share is cached.
 */
#pragma once

// What the benchmarks that write data share: a work folder removed at the
// end (or on Ctrl-C), the choice of a disk-backed place for it, and walking,
// dropping and warming the files of a tree.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline volatile std::sig_atomic_t interrupted = 0;
inline fs::path work_root;   // removed at exit when set

// Clearing the path makes a second call do nothing, so an explicit call followed by the one at
// exit is fine. Removal errors are ignored.
inline void remove_work_root()
{
    if (!work_root.empty()) {
        std::error_code error;
        fs::remove_all(work_root, error);
        work_root.clear();
    }
}

inline void on_signal(int)
{
    interrupted = 1;
}

// _Exit skips atexit handlers, so the folder has to be removed here first. 130 is the shell's
// convention for SIGINT, 128 + 2.
inline void stop_if_interrupted()
{
    if (interrupted) {
        std::fprintf(stderr, "\ninterrupted; removing the data\n");
        remove_work_root();
        std::_Exit(130);
    }
}

// ---------------------------------------------------------------- places

inline const char* file_system_name(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x858458F6: return "ramfs";
    case 0x794C7630: return "overlayfs";
    case 0x2FC12FC1: return "zfs";
    case 0xF2F52010: return "f2fs";
    case 0x6969: return "nfs";
    case 0xFF534D42: return "cifs";
    case 0x65735546: return "fuse";
    default: return "other";
    }
}

inline long file_system_type(const fs::path& folder)
{
    struct statfs status {};
    // A failed statfs gives 0, which is named "other" and counts as not memory backed.
    return ::statfs(folder.c_str(), &status) == 0 ? static_cast<long>(status.f_type) : 0;
}

inline bool memory_backed(const fs::path& folder)
{
    const auto type = static_cast<unsigned long>(file_system_type(folder));
    return type == 0x01021994 || type == 0x858458F6;
}

inline bool usable(const fs::path& folder)
{
    // Creating entries in a folder needs both write and search permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0 && fs::is_directory(folder);
}

inline std::optional<dev_t> device_of(const fs::path& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_dev;
}

// A temp folder on the current directory's file system when that is disk
// backed, else a disk-backed /var/tmp or /tmp, else /tmp.
inline fs::path default_parent()
{
    const fs::path here = fs::current_path();
    const fs::path temps[] = {"/var/tmp", "/tmp"};
    if (usable(here) && !memory_backed(here)) {
        for (const fs::path& temp : temps) {
            // Equal device numbers mean the same file system, so the temp folder stands in for the
            // current one.
            if (usable(temp) && device_of(temp) == device_of(here)) {
                return temp;
            }
        }
        return here;
    }
    for (const fs::path& temp : temps) {
        if (usable(temp) && !memory_backed(temp)) {
            return temp;
        }
    }
    // Returned unchecked, so the caller still has to test it with usable().
    return "/tmp";
}

// ------------------------------------------------------------- the trees

struct TreeSize {
    std::int64_t files = 0;
    std::uint64_t bytes = 0;
};

template <typename Visit>
inline void for_each_file(const fs::path& root, const Visit& visit)
{
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // is_regular_file follows links, so a link to a file would pass without the second test.
        if (entry->is_regular_file(error) && !entry->is_symlink(error)) {
            visit(entry->path());
        }
    }
}

inline TreeSize measure_tree(const fs::path& root)
{
    TreeSize size;
    for_each_file(root, [&](const fs::path& path) {
        std::error_code error;
        ++size.files;
        size.bytes += fs::file_size(path, error);
    });
    return size;
}

// Writes every file of the tree out and drops its cached pages.
inline void drop_tree(const fs::path& root)
{
    for_each_file(root, [](const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // The order matters: DONTNEED leaves dirty pages in the cache, so they are written out
        // first. Offset 0 with length 0 covers the whole file.
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    });
}

// Reads every file of the tree once, into the page cache.
inline void read_tree(const fs::path& root)
{
    std::vector<char> buffer(1 << 20);
    for_each_file(root, [&](const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    });
}

// The share of the tree's bytes in the page cache (mincore), in percent.
inline double cached_percent(const fs::path& root)
{
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    std::vector<unsigned char> map;
    for_each_file(root, [&](const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        struct stat status {};
        // Empty files are left out because mmap rejects a length of zero.
        if (::fstat(fd, &status) == 0 && status.st_size > 0) {
            const auto size = static_cast<std::uint64_t>(status.st_size);
            // Mapping alone reads no file data, so the measurement doesn't warm the cache it
            // measures.
            void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) {
                // One byte per page, rounded up: 10000 bytes with 4096-byte pages need 3.
                map.resize((size + page - 1) / page);
                if (::mincore(mapped, size, map.data()) == 0) {
                    pages += map.size();
                    // Only the lowest bit of each byte tells residency; the others are reserved.
                    resident += static_cast<std::uint64_t>(
                        std::count_if(map.begin(), map.end(), [](unsigned char c) { return (c & 1) != 0; }));
                }
                ::munmap(mapped, size);
            }
        }
        ::close(fd);
    });
    // Weighted by pages, not files: 3 of 3 resident in one file and 0 of 1 in another give 75. A
    // tree with no pages counted gives 0.
    return pages == 0 ? 0.0 : 100.0 * static_cast<double>(resident) / static_cast<double>(pages);
}

} // namespace bench
