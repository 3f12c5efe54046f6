/*
 * Runs a folder walk on its own thread and hands finished listings to the consumer through a
 * bounded queue. The constructor starts run(), which takes each folder from the walk, reads the
 * status of its entries, builds the signature and calls push(), while next() takes listings off
 * the other end. One mutex guards the queue, its entry count and the stop, finish and failure
 * states, and one condition variable wakes both sides. An exception on the thread is stored and
 * thrown by next() once the queued listings are taken.
 */
#include "services/scan/folder_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "core/errors.hpp"
#include "services/scan/entry_signature.hpp"
#include "services/scan/folder_walk.hpp"

namespace tsvo::scan {

std::int64_t saturated_nanoseconds(const struct timespec& time, bool& out_of_range)
{
    std::int64_t whole = 0;
    std::int64_t total = 0;
    // Both steps are checked: 9223372036 s plus 854775807 ns is exactly the 64-bit maximum, and
    // one nanosecond more overflows in the addition. The flag is only set here, not cleared, so
    // one flag can cover several times.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(time.tv_sec), std::int64_t{1'000'000'000}, &whole)
        || __builtin_add_overflow(whole, static_cast<std::int64_t>(time.tv_nsec), &total)) {
        out_of_range = true;
        return time.tv_sec < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

FolderReader::FolderReader(const std::filesystem::path& root, WarningSink warn, StatusReader read_status)
    : warn_(std::move(warn)), read_status_(std::move(read_status))
{
    if (!read_status_) {
        read_status_ = [](int folder_fd, const char* name, struct stat* status) {
            return ::fstatat(folder_fd, name, status, AT_SYMLINK_NOFOLLOW);
        };
    }
    // Started last, because run() uses read_status_ as soon as it begins. The root is captured by
    // value, since the caller's path may be gone while the thread still runs.
    thread_ = std::thread([this, root] { run(root); });
}

FolderReader::~FolderReader()
{
    stop();
}

void FolderReader::stop()
{
    {
        // The flag changes under the mutex so that a waiter cannot test its condition, miss the
        // change and then sleep through the notification.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<FolderListing> FolderReader::next()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || finished_ || stopping_; });
    // Queued listings come before the failure and the end, so folders read before a failure still
    // reach the scan, as do those left in the queue after stop().
    if (!queue_.empty()) {
        FolderListing listing = std::move(queue_.front());
        queue_.pop_front();
        queued_entries_ -= listing.entries.size();
        lock.unlock();
        changed_.notify_all();
        return listing;
    }
    // The failure is cleared before it is thrown, so it is raised once and a later call returns
    // empty.
    if (failure_) {
        const Failure failure = *failure_;
        failure_.reset();
        if (failure.os_error) {
            throw OsError(failure.error_number, failure.message, failure.path);
        }
        throw FileVexoError(failure.message);
    }
    return std::nullopt;
}

bool FolderReader::push(FolderListing&& listing)
{
    std::unique_lock lock(mutex_);
    // The limits look at what is already queued, not at the arriving folder. A folder of 30000
    // entries therefore enters an empty queue, and the next one waits until it has been taken.
    changed_.wait(lock, [this] {
        return stopping_ || queue_.empty()
               || (queue_.size() < QUEUED_FOLDERS && queued_entries_ < QUEUED_ENTRIES);
    });
    if (stopping_) {
        return false;
    }
    // Counted before the move, which empties the listing; next() subtracts the same number.
    queued_entries_ += listing.entries.size();
    queue_.push_back(std::move(listing));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void FolderReader::run(const std::filesystem::path& root)
{
    std::optional<Failure> failure;
    try {
        std::vector<std::string> bad_names;
        FolderWalk walk(root, warn_, [&bad_names](const std::string& relative_path) {
            bad_names.push_back(relative_path);
        });
        EntrySignature signature;
        for (;;) {
            {
                // Stopping is noticed here and in push(), not between files, so stop() waits for
                // the status reads of the folder in hand.
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    break;
                }
            }
            if (!walk.next()) {
                break;
            }
            FolderListing listing;
            listing.relative_path = walk.relative_path();
            // These are the names gathered since the previous listing, which can include some from
            // a folder that failed part way through being listed.
            listing.bad_names = std::move(bad_names);
            bad_names.clear();
            signature.reset();
            for (const std::string_view name : walk.sorted_subfolders()) {
                signature.add_folder(name);
            }
            listing.entries.reserve(walk.file_count());
            for (std::size_t i = 0; i < walk.file_count(); ++i) {
                const std::string_view name = walk.file_name(i);
                ListedEntry entry;
                entry.name.assign(name);
                struct stat status {};
                // The walk stores each name with a terminating NUL, which is what allows the
                // view's data() to be passed as a C string.
                if (read_status_(walk.fd(), name.data(), &status) != 0) {
                    entry.outcome = ListedEntry::Outcome::unreadable;
                    entry.error = errno;
                } else if (!S_ISREG(status.st_mode)) {
                    // Replaced by a link or a special file since the listing.
                    entry.outcome = ListedEntry::Outcome::not_regular;
                } else {
                    entry.status = FileStatus{static_cast<std::int64_t>(status.st_size),
                                              saturated_nanoseconds(status.st_mtim, entry.time_out_of_range),
                                              saturated_nanoseconds(status.st_ctim, entry.time_out_of_range),
                                              static_cast<std::uint64_t>(status.st_dev),
                                              static_cast<std::uint64_t>(status.st_ino)};
                    // Unreadable and non-regular entries stay in the listing but do not enter the
                    // signature. The status-change time is left out of it too.
                    signature.add_file(name, entry.status.size, entry.status.modified_ns);
                }
                listing.entries.push_back(std::move(entry));
            }
            listing.signature = signature.finish();
            // The folder is not an asset: its own time just saturates.
            bool directory_time_out_of_range = false;
            listing.directory_mtime_ns = saturated_nanoseconds(walk.status().st_mtim, directory_time_out_of_range);
            if (!push(std::move(listing))) {
                break;
            }
        }
        // Names reported after the last delivered listing have no folder to travel with, for
        // example when the final folder fails while being read.
        if (!bad_names.empty()) {
            FolderListing notices;
            notices.notices_only = true;
            notices.bad_names = std::move(bad_names);
            push(std::move(notices));
        }
    } catch (const OsError& error) {
        failure = Failure{true, error.error_number(), error.what(), error.path()};
    } catch (const std::exception& error) {
        failure = Failure{false, 0, error.what(), {}};
    }
    {
        // Both are set under one lock, so next() cannot see the end of the walk without the
        // failure that caused it.
        const std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = std::move(failure);
    }
    changed_.notify_all();
}

} // namespace tsvo::scan
