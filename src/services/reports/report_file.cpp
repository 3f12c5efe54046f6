/*
 * Collects report bytes in memory and passes them to a newly created file in large blocks.
 * finish() has to be the last call: destruction does not flush the buffer, and the descriptor is
 * closed afterwards.
 */
#include "services/reports/report_file.hpp"

#include <cerrno>

#include <QUuid>
#include <fcntl.h>

#include "core/errors.hpp"
#include "utilities/file_system_calls.hpp"

namespace tsvo {

namespace {

constexpr std::size_t BUFFER_BYTES = 256 * 1024;

int open_exclusive(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        throw OsError::from_errno(errno, path.string());
    }
    return fd;
}

} // namespace

std::filesystem::path report_temporary_path(const std::filesystem::path& target)
{
    const QString hex = QUuid::createUuid().toString(QUuid::Id128);
    return target.parent_path() / ("." + target.filename().string() + "." + hex.toStdString() + ".writing");
}

// path_ is declared before fd_ and so is already initialised when open_exclusive() reads it.
ReportFile::ReportFile(std::filesystem::path path) : path_(std::move(path)), fd_(open_exclusive(path_))
{
    buffer_.reserve(BUFFER_BYTES);
}

void ReportFile::write(std::string_view bytes)
{
    // Pieces are never split: 200 KiB buffered plus 100 KiB flushes the 200 first. A piece larger
    // than the limit simply makes the buffer grow.
    if (buffer_.size() + bytes.size() > BUFFER_BYTES) {
        flush();
    }
    buffer_.append(bytes);
}

void ReportFile::flush()
{
    const auto& calls = file_system_calls();
    std::size_t done = 0;
    while (done < buffer_.size()) {
        // A write may accept only part of the data, so the loop resumes at the first unwritten
        // byte; an interrupted call is repeated with the same range.
        const ssize_t written = calls.write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OsError::from_errno(errno, path_.string());
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void ReportFile::finish()
{
    flush();
    if (file_system_calls().fsync(fd_.get()) != 0) {
        throw OsError::from_errno(errno, path_.string());
    }
    fd_.close(path_);
}

} // namespace tsvo
