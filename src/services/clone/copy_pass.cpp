/*
 * Copies a list of files with a fixed pool of threads and checks each copy by reading it back,
 * while callbacks and progress reports stay on the calling thread. copy_files() feeds indexes into
 * the queue of CopyWorkers, whose threads run copy_and_verify() and either list the index as
 * finished or keep the first exception. The calling thread collects these results between starts
 * and holds the files in flight to the number of threads. One mutex guards the queue, the finished
 * list, the failure and the in-flight count. On a stop the queue is dropped before the remaining
 * files are awaited.
 */
#include "services/clone/copy_pass.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/errors.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

// Files copied at once. Most of a small file's time is waiting for its
// sync to disk, and syncs that wait together are written together, so
// well more than the cores keep the device busy (16 measured best on a
// card offload of 5,000 small files; 8 and 64 were slower).
constexpr std::size_t WORKERS = 16;

void copy_and_verify(const fs::path& source_root, const fs::path& target_root, const SourceFile& file,
                     ByteMeter& meter)
{
    const fs::path target = target_root / file.relative;
    CopyOptions options = meter.options_for_one_file();
    options.sync_folder = false;   // every folder is synced once, when complete
    const std::string copied = copy_file_exclusive(source_root / file.relative, target, options);
    // The copy returns the digest of what it copied; reading the target again shows whether the
    // file now gives back the same bytes.
    if (sha256_file(target) != copied) {
        throw OsError(EIO, "Clone checksum verification failed: " + file.relative, target.string());
    }
}

class CopyWorkers {
public:
    CopyWorkers(const fs::path& source_root, const fs::path& target_root, const std::vector<SourceFile>& files,
                ByteMeter& meter)
        : source_root_(source_root), target_root_(target_root), files_(files), meter_(meter)
    {
        for (std::size_t i = 0; i < WORKERS; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~CopyWorkers() { stop(); }

    std::size_t capacity() const { return threads_.size(); }

    // Hands one file to the workers.
    void start(std::size_t index)
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(index);
        // Counted from the moment it is queued, so the count covers waiting files as well as those
        // being copied.
        ++in_flight_;
        work_ready_.notify_one();
    }

    // Waits up to `timeout` for a change, then takes the files finished
    // since the last call and the first failure, if any.
    std::vector<std::size_t> collect(std::chrono::milliseconds timeout, std::exception_ptr& failure,
                                     std::size_t& in_flight)
    {
        std::unique_lock lock(mutex_);
        finished_ready_.wait_for(lock, timeout, [&] { return !finished_.empty() || failure_; });
        std::vector<std::size_t> done;
        // The list, the failure and the count are read under one lock, and a worker updates them
        // under one lock too. A count of 0 therefore means that the last finished index is already
        // in `done`.
        done.swap(finished_);
        failure = failure_;
        in_flight = in_flight_;
        return done;
    }

    // Drops the files not started yet.
    void drop_queued()
    {
        const std::lock_guard lock(mutex_);
        // Dropped files never reach the decrement in work(), so they are taken off here: with 16
        // in flight and 3 of them still queued, 13 remain. Otherwise copy_files() would wait for a
        // zero that never comes.
        in_flight_ -= queue_.size();
        queue_.clear();
    }

    // Lets the workers empty the queue, then joins them; a caller that wants queued files skipped
    // calls drop_queued() first. The destructor calls this again after copy_files() has done so,
    // and then finds no joinable thread.
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            // Set under the mutex so that a worker between testing its wait condition and going to
            // sleep cannot miss the notification.
            closing_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    void work()
    {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
                if (queue_.empty()) {
                    return;
                }
                index = queue_.front();
                queue_.pop_front();
            }
            // An exception leaving a thread's function would end the process, so it is carried to
            // the calling thread as a pointer. The mutex is not held during the copy, or the files
            // would be copied one after another.
            std::exception_ptr error;
            try {
                copy_and_verify(source_root_, target_root_, files_[index], meter_);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                --in_flight_;
                if (error) {
                    if (!failure_) {
                        failure_ = error;
                    }
                } else {
                    finished_.push_back(index);
                }
            }
            finished_ready_.notify_all();
        }
    }

    // Held by reference, so these must outlive the threads; copy_files() passes its own
    // parameters, which do.
    const fs::path& source_root_;
    const fs::path& target_root_;
    const std::vector<SourceFile>& files_;
    ByteMeter& meter_;

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable finished_ready_;
    std::deque<std::size_t> queue_;
    std::vector<std::size_t> finished_;
    std::exception_ptr failure_;
    std::size_t in_flight_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

std::uint64_t copy_files(const fs::path& source_root, const fs::path& target_root,
                         const std::vector<SourceFile>& files, const std::function<void()>& before_file,
                         const std::function<void(std::int64_t count, const SourceFile& file)>& on_copied,
                         ByteMeter& meter)
{
    // Longest wait for a worker before the meter gets another chance to report.
    constexpr auto wake_up = std::chrono::milliseconds(250);
    std::int64_t count = 0;
    std::uint64_t bytes = 0;
    std::exception_ptr failure;
    CopyWorkers workers(source_root, target_root, files, meter);
    std::size_t in_flight = 0;
    std::size_t next = 0;
    bool stopping = false;

    // Brings worker results to the calling thread. Files that finish after a stop still enter the
    // totals but are no longer announced.
    const auto take_finished = [&](std::chrono::milliseconds timeout) {
        std::exception_ptr worker_failure;
        const std::vector<std::size_t> done = workers.collect(timeout, worker_failure, in_flight);
        if (worker_failure && !failure) {
            failure = worker_failure;
        }
        for (const std::size_t index : done) {
            ++count;
            bytes += files[index].size;
            if (!stopping && on_copied) {
                try {
                    on_copied(count, files[index]);
                } catch (...) {
                    failure = std::current_exception();
                    stopping = true;
                }
            }
        }
        meter.report_if_due();
        // Set after the loop, so files collected together with a worker's failure are still
        // announced.
        if (failure && !stopping) {
            stopping = true;
        }
    };

    while (!stopping && next < files.size()) {
        take_finished(std::chrono::milliseconds(0));
        if (stopping) {
            break;
        }
        // With all 16 threads taken, wait for a change and begin the loop again: before_file then
        // runs only when a slot is free, and a stop noticed during the wait is honoured.
        if (in_flight >= workers.capacity()) {
            take_finished(wake_up);
            continue;
        }
        try {
            if (before_file) {
                before_file();
            }
        } catch (...) {
            failure = std::current_exception();
            stopping = true;
            break;
        }
        workers.start(next++);
        ++in_flight;
    }
    if (stopping) {
        workers.drop_queued();
    }
    // The files in flight finish, copied and verified or failed.
    take_finished(std::chrono::milliseconds(0));
    while (in_flight > 0) {
        take_finished(wake_up);
    }
    workers.stop();
    // Rethrown after the join, so no worker is still writing to the target when the caller sees
    // the failure.
    if (failure) {
        std::rethrow_exception(failure);
    }
    return bytes;
}

} // namespace tsvo::clone
