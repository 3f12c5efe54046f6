/*
 * Keeps one append-only descriptor open and swaps it when the file has grown too large. handle()
 * formats the record, takes the mutex, checks the size, rotates if needed and then writes. The
 * functions ending in _locked expect the caller to hold that mutex, which guards fd_. A descriptor
 * of -1 means closed, and handle() then returns without writing. During a rotation the old
 * descriptor is given up only after the new file is open, so a failed rotation still leaves a
 * usable one.
 */
#include "utilities/logging/rotating_file.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>

#include "core/errors.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/failure_report.hpp"
#include "utilities/logging/record_format.hpp"

namespace tsvo::logging {

namespace {

int open_for_append(const std::filesystem::path& path)
{
    int fd = -1;
    // A signal can interrupt open() before it finishes; that is no failure, so it is tried again.
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    return fd;
}

// Renames when `from` exists; a missing source is not an error.
void rename_if_present(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!exists_no_follow(from)) {
        return;
    }
    // The file may vanish between the check and the rename, so ENOENT counts as missing here too.
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
        throw OsError::from_errno(errno, from.string());
    }
}

} // namespace

RotatingFileHandler::RotatingFileHandler(std::filesystem::path path, std::uint64_t max_bytes, int backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count)
{
    // Checked before the file is opened: the destructor does not run when a constructor throws, so
    // a descriptor opened earlier would leak.
    if (backup_count_ < 0) {
        throw std::invalid_argument("backup_count must not be negative");
    }
    fd_ = open_for_append(path_);
}

RotatingFileHandler::~RotatingFileHandler()
{
    close();
}

std::filesystem::path RotatingFileHandler::backup_path(int number) const
{
    std::filesystem::path backup = path_;
    backup += "." + std::to_string(number);
    return backup;
}

void RotatingFileHandler::close() noexcept
{
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the handler closed, so a second call, such as the destructor's after an explicit
        // close(), does nothing.
        fd_ = -1;
    }
}

void RotatingFileHandler::handle(const LogRecord& record)
{
    // Formatted outside the lock to keep it short; the size check needs the UTF-8 byte count, not
    // the number of characters.
    const QByteArray bytes = format_file_record(record).toUtf8();
    std::lock_guard lock(mutex_);
    if (fd_ < 0) {
        return;
    }
    if (should_rotate_locked(static_cast<std::uint64_t>(bytes.size()))) {
        try {
            rotate_locked();
        } catch (const std::exception& error) {
            report_logging_failure(std::string("log file rotation failed: ") + error.what());
        }
    }
    write_locked(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool RotatingFileHandler::should_rotate_locked(std::uint64_t record_bytes) const
{
    if (max_bytes_ == 0) {
        return false;
    }
    // Asks for the real size instead of keeping a counter, so content from earlier runs counts.
    // Moving the offset is harmless, since O_APPEND puts writes at the end.
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0) {
        throw OsError::from_errno(errno, path_.string());
    }
    // With a limit of 100 and 60 bytes in the file, a record of 40 rotates (100 >= 100) and one of
    // 39 does not.
    return size > 0 && static_cast<std::uint64_t>(size) + record_bytes >= max_bytes_;
}

void RotatingFileHandler::rotate_locked()
{
    if (backup_count_ == 0) {
        // The descriptor stays open; with O_APPEND the next write starts at the new end, offset 0.
        if (::ftruncate(fd_, 0) != 0) {
            throw OsError::from_errno(errno, path_.string());
        }
        return;
    }
    // Oldest first, so nothing is overwritten but the last backup.
    for (int number = backup_count_ - 1; number >= 1; --number) {
        // With backup_count 3 this moves .2 to .3, then .1 to .2, which frees .1 for the current
        // file. With 1 the loop does not run and .1 is replaced directly.
        rename_if_present(backup_path(number), backup_path(number + 1));
    }
    rename_if_present(path_, backup_path(1));
    // Until the new file is open the old descriptor (now "name.1") stays in
    // use, so a failed open still leaves somewhere to write.
    const int fresh = open_for_append(path_);
    ::close(fd_);
    fd_ = fresh;
}

void RotatingFileHandler::write_locked(const char* data, std::size_t size)
{
    // write() may accept only part of the data, so the loop goes on with the rest; the mutex keeps
    // other records of this handler from landing in between.
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OsError::from_errno(errno, path_.string());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace tsvo::logging
