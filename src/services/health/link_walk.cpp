/*
 * Walks the folder tree below a root and counts the symbolic links whose target cannot be reached.
 * Folders wait on an explicit stack instead of in recursive calls, so deep trees do not use up the
 * call stack. A folder that cannot be listed is logged and the walk goes on, so the count covers
 * what could be read.
 */
#include "services/health/link_walk.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include <QString>

#include "utilities/logging/logger.hpp"

namespace fs = std::filesystem;

namespace tsvo::health {

namespace {

bool target_unreachable(const fs::path& link)
{
    struct stat status {};
    if (::stat(link.c_str(), &status) == 0) {
        return false;
    }
    // Missing targets, a non-folder inside the target path and link loops count as broken. Other
    // failures, such as denied access, do not prove that the target is gone.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
}

void warn_unlisted(const fs::path& folder, int error_number)
{
    logging::logger("health").warning(QStringLiteral("Health verification could not list %1: %2")
                                          .arg(QString::fromStdString(folder.string()),
                                               QString::fromUtf8(std::strerror(error_number))));
}

} // namespace

std::int64_t count_broken_links(const fs::path& root, const std::function<void()>& checkpoint)
{
    std::int64_t broken = 0;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        // Runs once per folder and before it is opened, so an exception thrown here leaves no
        // listing open.
        if (checkpoint) {
            checkpoint();
        }
        DIR* listing = ::opendir(folder.c_str());
        if (listing == nullptr) {
            warn_unlisted(folder, errno);
            continue;
        }
        std::vector<fs::path> subfolders;
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            const fs::path path = folder / entry->d_name;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) {
                continue;
            }
            // lstat reports the link itself, so a link to a folder is tested but never entered,
            // which keeps the walk free of cycles.
            if (S_ISLNK(status.st_mode)) {
                broken += target_unreachable(path) ? 1 : 0;
            } else if (S_ISDIR(status.st_mode)) {
                subfolders.push_back(path);
            }
            errno = 0;
        }
        const int read_error = errno;
        ::closedir(listing);
        if (read_error != 0) {
            warn_unlisted(folder, read_error);
        }
        // Reversed so that folders are visited in listing order.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return broken;
}

} // namespace tsvo::health
