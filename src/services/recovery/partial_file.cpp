/*
 * Builds a restored file under a hidden name beside its target and gives it the real name at the
 * end. The file comes either from create, write and sync_and_close, in that order, or from outside
 * through adopt; publish follows. create and adopt record the file's device and inode, which the
 * destructor compares before it removes an unpublished file.
 */
#include "services/recovery/partial_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QUuid>

#include "core/errors.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// Staying in the target's folder lets publish work by a rename or link within one file system.
fs::path hidden_name_for(const fs::path& target)
{
    const std::string random = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    return target.parent_path() / ("." + target.filename().native() + std::string(PARTIAL_MARKER) + random);
}

} // namespace

// path_ is built from target_, so target_ must stay declared before it.
PartialFile::PartialFile(fs::path target) : target_(std::move(target)), path_(hidden_name_for(target_)) {}

PartialFile::~PartialFile()
{
    fd_.reset();
    if (!identity_ || published_) {
        return;
    }
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == identity_->st_dev && now.st_ino == identity_->st_ino) {
        file_system_calls().unlink(path_.c_str());
    }
}

void PartialFile::create()
{
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        throw OsError::from_errno(errno, target_.string());
    }
    fd_.emplace(fd);
    struct stat identity {};
    if (::fstat(fd, &identity) != 0) {
        // Keeps the error of fstat, since unlink may overwrite errno. The removal happens here
        // because without a recorded identity the destructor leaves the file alone.
        const int error = errno;
        file_system_calls().unlink(path_.c_str());
        throw OsError::from_errno(error, target_.string());
    }
    identity_ = identity;
}

void PartialFile::write(const std::byte* data, std::size_t size)
{
    const auto& write_call = file_system_calls().write;
    while (size > 0) {
        const ssize_t written = write_call(fd_->get(), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OsError::from_errno(errno, target_.string());
        }
        // A write that accepts nothing would otherwise repeat forever.
        if (written == 0) {
            throw OsError::from_errno(EIO, target_.string());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void PartialFile::sync_and_close()
{
    if (file_system_calls().fsync(fd_->get()) != 0) {
        throw OsError::from_errno(errno, target_.string());
    }
    fd_->close(target_);
    fd_.reset();
}

void PartialFile::adopt()
{
    const auto identity = lstat_path(path_);
    if (!identity) {
        throw OsError::from_errno(ENOENT, target_.string());
    }
    identity_ = identity;
}

void PartialFile::publish(const fs::path& target)
{
    const FileSystemCalls& calls = file_system_calls();
    try {
        calls.publish(path_, target);
    } catch (const OsError& error) {
        // EINVAL is taken as the lack of a no-replace rename. link also fails when the target
        // exists, so the fallback overwrites nothing either.
        if (error.error_number() != EINVAL) {
            throw;
        }
        if (calls.link(path_.c_str(), target.c_str()) != 0) {
            throw OsError::from_errno(errno, target.string());
        }
        // Should this fail, a hidden second name of the published file is
        // left, nothing more.
        calls.unlink(path_.c_str());
    }
    // Set before the folder sync, so that if the sync throws, the destructor still treats the file
    // as published.
    published_ = true;
    sync_folder(target.parent_path());
}

} // namespace tsvo::recovery
