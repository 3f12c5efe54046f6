/*
 * Visits a directory tree depth first with an explicit stack of open directories. next() opens the
 * root or the next subfolder of the top frame, and enter() reads that folder in full, pushes its
 * frame and refills the file-name storage and the sorted subfolder list shared by all levels. The
 * accessors describe the current folder, so their results hold from a next() that returned true
 * until the following call. A failure at the root is thrown, while one deeper down is reported as
 * a warning and the walk goes on.
 */
#include "services/scan/folder_walk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo::scan {

namespace {

constexpr std::string_view TSVO_FOLDER = ".tsvo";
// Staging folders that an interrupted project creation may leave behind.
constexpr std::string_view TSVO_STAGING_PREFIX = ".tsvo.initializing-";
constexpr std::string_view APPLE_DOUBLE_PREFIX = "._";

// ".tsvo" at any depth; creation staging only where creation makes it, at
// the project root. A folder of that name deeper down is the operator's.
bool is_project_folder(std::string_view name, bool at_root)
{
    return name == TSVO_FOLDER || (at_root && name.starts_with(TSVO_STAGING_PREFIX));
}

QString path_text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

FolderWalk::FolderWalk(const std::filesystem::path& root, WarningSink warn, BadNameSink bad_name)
    : root_(root), warn_(std::move(warn)), bad_name_(std::move(bad_name))
{
}

FolderWalk::~FolderWalk()
{
    for (auto& frame : stack_) {
        ::closedir(frame.dir);
    }
}

int FolderWalk::fd() const
{
    // Needs a frame on the stack, as do relative_path() and status(). The descriptor belongs to
    // the directory stream, so callers must not close it.
    return ::dirfd(stack_.back().dir);
}

const std::string& FolderWalk::relative_path() const
{
    return stack_.back().relative_path;
}

const struct stat& FolderWalk::status() const
{
    return stack_.back().status;
}

std::filesystem::path FolderWalk::absolute_path(std::string_view name) const
{
    std::filesystem::path path = root_;
    if (!stack_.empty() && !stack_.back().relative_path.empty()) {
        path /= stack_.back().relative_path;
    }
    if (!name.empty()) {
        path /= std::string(name);
    }
    return path;
}

bool FolderWalk::next()
{
    if (!started_) {
        // Set before the open, so after a failed first call the next one finds an empty stack and
        // returns false instead of trying again.
        started_ = true;
        // Without O_NOFOLLOW a root that is itself a symbolic link is followed, unlike the folders
        // below it.
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            throw OsError::from_errno(errno, root_.string());
        }
        if (const int error = enter(fd, {}); error != 0) {
            throw OsError::from_errno(error, root_.string());
        }
        return true;
    }
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next_subfolder < top.subfolders.size()) {
            // The position advances before the folder is opened, so one that fails is passed over
            // rather than tried again.
            const std::string& name = top.subfolders[top.next_subfolder++];
            const std::string relative = top.relative_path.empty() ? name : top.relative_path + '/' + name;
            // Opening relative to the parent's descriptor avoids resolving the whole path again,
            // and O_NOFOLLOW makes the open fail if the name has become a link since it was
            // listed.
            const int fd = ::openat(::dirfd(top.dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                warn_unlistable(relative, errno);
                continue;
            }
            // enter() may grow the stack: `top` and `name` are not used after it.
            if (const int error = enter(fd, relative); error != 0) {
                warn_unlistable(relative, error);
                continue;
            }
            return true;
        }
        ::closedir(top.dir);
        stack_.pop_back();
    }
    return false;
}

int FolderWalk::enter(int fd, const std::string& relative_path)
{
    // On success the stream owns the descriptor, so later failures close the stream alone; only
    // when this call fails must the descriptor be closed directly.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    Frame frame;
    frame.dir = dir;
    frame.relative_path = relative_path;
    if (::fstat(fd, &frame.status) != 0) {
        const int error = errno;
        ::closedir(dir);
        return error;
    }
    files_.clear();
    file_names_.clear();
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is cleared before each read because the calls made for the previous entry may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            errno = 0;
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            // A name that cannot be read now is offered as a file, so that
            // its failing status read is reported where files are read.
            type = ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                       ? static_cast<unsigned char>(IFTODT(status.st_mode))
                       : static_cast<unsigned char>(DT_REG);
        }
        if (type == DT_DIR) {
            if (!is_project_folder(name, relative_path.empty())) {
                if (is_valid_utf8(name)) {
                    frame.subfolders.emplace_back(name);
                } else {
                    report_bad_name(frame.relative_path, name);
                }
            }
        } else if (type == DT_REG && !name.starts_with(APPLE_DOUBLE_PREFIX) && !is_copy_temporary_name(name)) {
            if (is_valid_utf8(name)) {
                // Offsets are kept instead of views because the storage may move as it grows. The
                // names "a" and "bc" are stored as "a", NUL, "bc", NUL, with offsets 0 and 2.
                files_.push_back(NameRef{static_cast<std::uint32_t>(file_names_.size()),
                                         static_cast<std::uint32_t>(name.size())});
                file_names_.append(name);
                file_names_.push_back('\0');
            } else {
                report_bad_name(frame.relative_path, name);
            }
        }
        // Links, FIFOs, sockets and device files are neither files nor folders here.
        errno = 0;
    }
    if (errno != 0) {
        const int error = errno;
        ::closedir(dir);
        return error;
    }
    // The views compare as unsigned bytes, which for valid UTF-8 is code-point order. The
    // signature depends on this order, not on the one the file system happens to give.
    std::sort(files_.begin(), files_.end(), [this](const NameRef& a, const NameRef& b) {
        return std::string_view(file_names_.data() + a.offset, a.size)
               < std::string_view(file_names_.data() + b.offset, b.size);
    });
    stack_.push_back(std::move(frame));
    // These views point at strings owned by the new top frame and hold until it is popped. The
    // frame's own list stays unsorted, and next() follows that one.
    sorted_subfolders_.assign(stack_.back().subfolders.begin(), stack_.back().subfolders.end());
    std::sort(sorted_subfolders_.begin(), sorted_subfolders_.end());
    return 0;
}

void FolderWalk::warn_unlistable(const std::string& relative_path, int error_number) const
{
    if (!warn_) {
        return;
    }
    const std::filesystem::path path = root_ / relative_path;
    warn_(QStringLiteral("Skipped folder that cannot be listed %1: %2")
              .arg(path_text(path), QString::fromUtf8(OsError::from_errno(error_number, path.string()).what())));
}

void FolderWalk::report_bad_name(const std::string& relative_path, std::string_view name) const
{
    if (bad_name_) {
        bad_name_(relative_path.empty() ? std::string(name) : relative_path + '/' + std::string(name));
    }
}

} // namespace tsvo::scan
