/*
 * Computes digests on worker threads a bounded distance ahead of a consumer that takes them in
 * file order. Each worker claims the next index, runs digest() without the lock and stores the
 * result or the exception in that file's slot, where take() picks it up. One mutex and one
 * condition variable serve both directions: a filled slot wakes the consumer, and a taken one
 * moves the window on for the workers.
 */
#include "services/clone/digest_ahead.hpp"

#include <sys/stat.h>

#include <future>

#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {
// Two readers per core keep a device busy on small files; the window
// bounds how far ahead of the run they read.
constexpr std::size_t WORKERS = 4;
constexpr std::size_t WINDOW = 16;
// Waits for a digest whose result no longer matters.
void abandon_quietly(std::future<std::string>& digest)
{
    try {
        digest.get();
    } catch (...) {
        // The failure that ended the other side is the one reported.
    }
}

} // namespace

DigestAhead::DigestAhead(const fs::path& source_root, const CloneFolderChanges& clone,
                         const std::vector<SourceFile>& files, ByteMeter& meter)
    : source_root_(source_root), clone_(clone), files_(files), meter_(meter), slots_(files.size())
{
    for (std::size_t i = 0; i < std::min(WORKERS, files.size()); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

DigestAhead::~DigestAhead()
{
    // Set before the joins so that a long digest is cut short; it is atomic because digest() reads
    // it without the mutex.
    abandoned_ = true;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

PairedDigests DigestAhead::digest(std::size_t index) const
{
    const std::string& relative = files_[index].relative;
    PairedDigests digests;
    CopyOptions options = meter_.options_for_one_file();
    options.cancel = [this] { return abandoned_.load(); };
    const fs::path target = clone_.root() / relative;
    std::optional<struct stat> status;
    // The parent is checked first because lstat() spares only the last part of a path from being
    // followed; a linked folder above it would lead out of the clone.
    if (clone_.is_real_folder(parent_of(relative))) {
        status = lstat_path(target);
    }
    const bool compare = status && S_ISREG(status->st_mode);
    if (compare && files_[index].size >= 2 * VERIFIED_BLOCK_SIZE) {
        // A large file: both sides are read at the same time.
        CopyOptions clone_options;
        clone_options.cancel = options.cancel;
        std::future<std::string> clone_digest = std::async(std::launch::async, [&] {
            return digest_file(target, VERIFIED_BLOCK_SIZE, false, clone_options).sha256;
        });
        try {
            digests.source = digest_file(source_root_ / relative, VERIFIED_BLOCK_SIZE, false, options).sha256;
        } catch (...) {
            // The other reader borrows `target` and `clone_options` by reference, so it must be
            // over before they go out of scope.
            abandon_quietly(clone_digest);
            throw;
        }
        digests.clone = clone_digest.get();
        return digests;
    }
    digests.source = digest_file(source_root_ / relative, VERIFIED_BLOCK_SIZE, false, options).sha256;
    if (compare) {
        digests.clone = sha256_file(target);
    }
    return digests;
}

void DigestAhead::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // With a window of 16 and nothing taken, files 0 to 15 may be claimed; once file 0 is
            // taken, file 16 may follow.
            changed_.wait(lock, [&] { return stopping_ || (next_ < files_.size() && next_ < taken_ + WINDOW); });
            if (stopping_) {
                return;
            }
            index = next_++;
        }
        Slot slot;
        try {
            slot.digests = digest(index);
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.ready = true;
        {
            const std::lock_guard lock(mutex_);
            slots_[index] = std::move(slot);
        }
        // Wakes everyone, since workers and the consumer wait on the same variable and a single
        // wake-up could reach the wrong one.
        changed_.notify_all();
        if (index + 1 >= files_.size()) {
            return;
        }
    }
}

PairedDigests DigestAhead::take(std::size_t index)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slots_[index].ready; });
    // Moved out, so each index can be taken once. An error surfaces here, in file order, even if a
    // worker met it much earlier.
    Slot slot = std::move(slots_[index]);
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    if (slot.error) {
        std::rethrow_exception(slot.error);
    }
    return std::move(slot.digests);
}

} // namespace tsvo::clone
