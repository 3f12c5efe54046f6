#include "services/clone/digest_ahead.hpp"

#include <sys/stat.h>

#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {
// Two readers per core keep a device busy on small files; the window
// bounds how far ahead of the run they read.
constexpr std::size_t WORKERS = 4;
constexpr std::size_t WINDOW = 16;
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
    digests.source = digest_file(source_root_ / relative, VERIFIED_BLOCK_SIZE, false, options).sha256;
    if (clone_.is_real_folder(parent_of(relative))) {
        const std::optional<struct stat> status = lstat_path(clone_.root() / relative);
        if (status && S_ISREG(status->st_mode)) {
            digests.clone = sha256_file(clone_.root() / relative);
        }
    }
    return digests;
}

void DigestAhead::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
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
