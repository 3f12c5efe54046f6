#include "database/project_operation_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/errors.hpp"

namespace tsvo::db {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting operation looks again (and asks its caller whether to go on).
constexpr std::chrono::milliseconds RETRY{20};

// This process's holders, one per project (.tsvo folder by device and inode,
// so two spellings of one path are one project).
struct Holder {
    std::thread::id thread;
    int depth = 0;
    int fd = -1;   // -1 while the holder is still waiting for the flock
};

struct Registry {
    std::mutex mutex;
    std::condition_variable released;
    std::map<ProjectOperationLock::Key, Holder> holders;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

FileVexoError busy()
{
    return FileVexoError(std::string(PROJECT_BUSY_MESSAGE));
}

// Opens the lock file and takes the flock before the deadline; the
// descriptor, or throws.
int take_flock(const std::filesystem::path& path, Clock::time_point deadline,
               const std::function<void()>& while_waiting)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(fd);
            throw OsError::from_errno(error, path.string());
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            ::close(fd);
            throw busy();
        }
        if (while_waiting) {
            try {
                while_waiting();
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(RETRY, deadline - now));
    }
}

} // namespace

ProjectOperationLock::ProjectOperationLock(const Project& project, std::chrono::milliseconds timeout,
                                           const std::function<void()>& while_waiting)
{
    const std::filesystem::path folder = project.vexo_root();
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        throw OsError::from_errno(errno, folder.string());
    }
    key_ = Key{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::thread::id self = std::this_thread::get_id();

    Registry& shared = registry();
    std::unique_lock guard(shared.mutex);
    for (;;) {
        const auto found = shared.holders.find(key_);
        if (found == shared.holders.end()) {
            break;
        }
        if (found->second.thread == self) {
            ++found->second.depth;
            outermost_ = false;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            throw busy();
        }
        if (while_waiting) {
            guard.unlock();
            while_waiting();
            guard.lock();
        }
        shared.released.wait_until(guard, std::min(deadline, now + RETRY));
    }
    // Reserve the project for this thread, then wait for other processes
    // without holding the registry's mutex.
    shared.holders[key_] = Holder{self, 1, -1};
    guard.unlock();
    int fd = -1;
    try {
        fd = take_flock(folder / OPERATION_LOCK_FILENAME, deadline, while_waiting);
    } catch (...) {
        guard.lock();
        shared.holders.erase(key_);
        shared.released.notify_all();
        throw;
    }
    guard.lock();
    shared.holders[key_].fd = fd;
}

ProjectOperationLock::~ProjectOperationLock()
{
    Registry& shared = registry();
    const std::lock_guard guard(shared.mutex);
    const auto found = shared.holders.find(key_);
    if (found == shared.holders.end() || --found->second.depth > 0) {
        return;
    }
    // Closing the only descriptor releases the flock.
    ::close(found->second.fd);
    shared.holders.erase(found);
    shared.released.notify_all();
}

bool operation_kind_takes_lock(std::string_view kind)
{
    static constexpr std::array<std::string_view, 8> KINDS = {
        "scan", "rename_batch", "rename", "undo", "redo", "smart-assign", "recovery", "clone",
    };
    // Advanced clones record their mode: "clone_mirror", "clone_selective", ...
    return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end() || kind.starts_with("clone_");
}

} // namespace tsvo::db
