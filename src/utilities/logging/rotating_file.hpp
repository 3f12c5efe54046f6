#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "utilities/logging/log_handler.hpp"

namespace tsvo::logging {

// Appends records, UTF-8, to a file that is rotated before it would reach a
// size limit: before a record is written, when the file's current size plus
// the record's bytes reach `max_bytes` or more, "name" becomes "name.1",
// "name.1" becomes "name.2" and so on up to `backup_count` (the oldest;
// what was there is replaced). An empty file is never rotated, so a single
// record larger than the limit is simply written. `max_bytes` 0 means no
// limit; `backup_count` 0 means the file is emptied instead of kept.
class RotatingFileHandler final : public LogHandler {
public:
    // Opens (creating if needed) the file for appending. Throws OsError.
    RotatingFileHandler(std::filesystem::path path, std::uint64_t max_bytes, int backup_count);
    ~RotatingFileHandler() override;

    RotatingFileHandler(const RotatingFileHandler&) = delete;
    RotatingFileHandler& operator=(const RotatingFileHandler&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes one record. A failed rotation is reported on standard error
    // and the record still written; a failed write throws OsError.
    void handle(const LogRecord& record) override;

    // Closes the file; later records are ignored.
    void close() noexcept;

    // "name.<number>"
    std::filesystem::path backup_path(int number) const;

private:
    bool should_rotate_locked(std::uint64_t record_bytes) const;
    void rotate_locked();
    void write_locked(const char* data, std::size_t size);

    const std::filesystem::path path_;
    const std::uint64_t max_bytes_;
    const int backup_count_;
    std::mutex mutex_;
    int fd_ = -1;
};

} // namespace tsvo::logging
