#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/scan/asset_batch_writer.hpp"

namespace tsvo::scan {

// One name a folder listed as a candidate file, with what reading its
// status found.
struct ListedEntry {
    enum class Outcome { file, unreadable, not_regular };

    std::string name;
    Outcome outcome = Outcome::file;
    FileStatus status;               // for a file
    bool time_out_of_range = false;  // a time saturated to the 64-bit nanosecond range
    int error = 0;                   // errno of an unreadable entry
};

// One folder as the reader saw it: its entries in code-point order, its
// own modification time and its entry signature over its kept subfolders
// and readable files. `bad_names` holds the project-relative paths (raw
// bytes) of entries passed over while listing because their names are not
// valid UTF-8; a listing with `notices_only` carries only those.
struct FolderListing {
    std::string relative_path;
    std::int64_t directory_mtime_ns = 0;
    std::string signature;
    std::vector<ListedEntry> entries;
    std::vector<std::string> bad_names;
    bool notices_only = false;
};

// Nanoseconds since the epoch. A time beyond what 64 bits of nanoseconds
// hold (before 1677 or after 2262) saturates to the nearest end, and
// `out_of_range` is set.
std::int64_t saturated_nanoseconds(const struct timespec& time, bool& out_of_range);

// Walks a project tree (see FolderWalk) on a thread of its own and reads
// every candidate file's status there, a few folders ahead of the scan that
// takes them with next(): the listing and status reads of the walk overlap
// the scan's database work. At most QUEUED_FOLDERS folders (and, beyond the
// first, QUEUED_ENTRIES entries) wait at any time, so memory stays flat.
// The reader calls nothing of the caller's: cancellation, pauses and
// progress stay with the scan, between files.
class FolderReader {
public:
    static constexpr std::size_t QUEUED_FOLDERS = 8;
    static constexpr std::size_t QUEUED_ENTRIES = 20000;

    using WarningSink = std::function<void(const QString& message)>;
    // Reads the status of `name` in the folder open as `folder_fd` without
    // following a link, as fstatat does: 0, or -1 with errno set.
    using StatusReader = std::function<int(int folder_fd, const char* name, struct stat* status)>;

    // Starts reading at once. `warn` and `read_status` are called on the
    // reader's thread; without `read_status`, fstatat is used.
    FolderReader(const std::filesystem::path& root, WarningSink warn, StatusReader read_status = {});
    // Stops the reader and waits for it.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The next folder, waiting for it; empty once every folder has been
    // taken. A failure of the walk itself (the root cannot be listed) is
    // raised here as the OsError it was, or as FileVexoError with its text.
    std::optional<FolderListing> next();

    // Stops the reader early and waits for it; next() then ends.
    void stop();

private:
    struct Failure {
        bool os_error = false;
        int error_number = 0;
        std::string message;
        std::string path;
    };

    void run(const std::filesystem::path& root);
    // False when stopped while waiting for room.
    bool push(FolderListing&& listing);

    WarningSink warn_;
    StatusReader read_status_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FolderListing> queue_;
    std::size_t queued_entries_ = 0;
    bool finished_ = false;
    bool stopping_ = false;
    std::optional<Failure> failure_;
    std::thread thread_;
};

} // namespace tsvo::scan
