#include "utilities/block_pipeline.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/sha256.hpp"

namespace tsvo {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_errno(const fs::path& path)
{
    throw OsError::from_errno(errno, path.string());
}

// Fills `buffer` unless the file ends first; returns the bytes read, 0 at
// the end.
std::size_t read_block(int fd, std::byte* buffer, std::size_t size, const fs::path& path)
{
    const auto& read = file_system_calls().read;
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = read(fd, buffer + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno(path);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

void write_all(int fd, const std::byte* data, std::size_t size, const fs::path& path)
{
    const auto& write = file_system_calls().write;
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno(path);
        }
        if (written == 0) {
            // A write that makes no progress would loop forever; a full
            // device is the only reason a regular file gives it.
            throw OsError::from_errno(ENOSPC, path.string());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void check_cancel(const CopyOptions& options)
{
    if (options.cancel && options.cancel()) {
        throw OperationCancelled("Copy cancelled by operator.");
    }
}

// Writes the block just written to the output out now, so the device
// works while the next blocks are read and digested instead of all at the
// final fsync. Only a hint: durability comes from that fsync.
void start_writeback(const BlockFiles& files, std::uint64_t offset, std::size_t size)
{
    ::sync_file_range(files.output, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

// Puts a written block on the device and out of the page cache, so that
// reading it next comes from the device. `last` drops to the end of the
// file, the partial page of a last block included.
void make_stored(const BlockFiles& files, std::uint64_t offset, std::size_t size, bool last)
{
    constexpr unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(files.output, static_cast<off_t>(offset), static_cast<off_t>(size), flags) != 0) {
        // A file system without ranged write-back gets the whole file synced.
        if ((errno != EINVAL && errno != ESPIPE && errno != ENOSYS) || ::fdatasync(files.output) != 0) {
            throw_errno(files.output_path);
        }
    }
    ::posix_fadvise(files.stored, static_cast<off_t>(offset), last ? 0 : static_cast<off_t>(size),
                    POSIX_FADV_DONTNEED);
}

// Reads `size` bytes at the stored descriptor's offset back into `digest`;
// returns how many there were.
std::size_t read_back(const BlockFiles& files, std::byte* buffer, std::size_t size, Sha256& digest)
{
    const std::size_t got = read_block(files.stored, buffer, size, files.output_path);
    digest.update(buffer, got);
    return got;
}

// Whatever the output holds beyond what was written (nothing, unless
// someone else writes to it) counts against the read-back.
void read_back_rest(const BlockFiles& files, std::byte* buffer, std::size_t block_size, Sha256& digest,
                    BlockResults& results)
{
    while (const std::size_t got = read_back(files, buffer, block_size, digest)) {
        results.stored_size += got;
    }
}

// A block buffer for the stages run inline: the one this thread keeps for
// the next call (digesting thousands of small files would otherwise map
// and unmap a block's worth each time), or a fresh one while that is in
// use further up the stack, by a progress callback that digests a file.
class InlineBuffer {
public:
    explicit InlineBuffer(std::size_t size)
    {
        Kept& kept = kept_buffer();
        if (kept.busy) {
            own_ = std::make_unique_for_overwrite<std::byte[]>(size);
            data_ = own_.get();
            return;
        }
        if (kept.size < size) {
            kept.data.reset();
            kept.data = std::make_unique_for_overwrite<std::byte[]>(size);
            kept.size = size;
        }
        kept.busy = true;
        data_ = kept.data.get();
    }
    ~InlineBuffer()
    {
        if (!own_) {
            kept_buffer().busy = false;
        }
    }
    InlineBuffer(const InlineBuffer&) = delete;
    InlineBuffer& operator=(const InlineBuffer&) = delete;

    std::byte* get() const { return data_; }

private:
    struct Kept {
        std::unique_ptr<std::byte[]> data;
        std::size_t size = 0;
        bool busy = false;
    };
    static Kept& kept_buffer()
    {
        thread_local Kept kept;
        return kept;
    }

    std::unique_ptr<std::byte[]> own_;
    std::byte* data_ = nullptr;
};

BlockResults run_inline(const BlockFiles& files, std::size_t block_size, std::uint64_t total,
                        const CopyOptions& options)
{
    const InlineBuffer read_buffer(block_size);
    std::byte* const buffer = read_buffer.get();
    Sha256 digest;
    // Reading back needs a second buffer only for copies, which are few.
    std::unique_ptr<std::byte[]> stored_buffer;
    std::unique_ptr<Sha256> stored_digest;
    std::byte* stored = nullptr;
    if (files.stored >= 0) {
        stored_buffer = std::make_unique_for_overwrite<std::byte[]>(block_size);
        stored = stored_buffer.get();
        stored_digest = std::make_unique<Sha256>();
    }
    BlockResults results;
    for (;;) {
        check_cancel(options);
        const std::size_t got = read_block(files.input, buffer, block_size, files.input_path);
        if (got == 0) {
            break;
        }
        digest.update(buffer, got);
        if (files.output >= 0) {
            write_all(files.output, buffer, got, files.output_path);
            if (stored != nullptr) {
                make_stored(files, results.size, got, got < block_size);
                results.stored_size += read_back(files, stored, got, *stored_digest);
            } else {
                start_writeback(files, results.size, got);
            }
        }
        results.size += got;
        if (options.progress) {
            options.progress(results.size, total);
        }
        if (got < block_size) {
            break;   // read_block stops short only at the end of the file
        }
    }
    results.sha256 = digest.finish();
    if (stored != nullptr) {
        read_back_rest(files, stored, block_size, *stored_digest, results);
        results.stored_sha256 = stored_digest->finish();
    }
    return results;
}

// The stages on threads of their own. The calling thread reads a block
// into a free slot and writes it; the digest stage frees the slot once it
// has digested it; the read-back stage reads the output itself, into a
// buffer of its own, and so never holds a slot.
class Overlapped {
public:
    Overlapped(const BlockFiles& files, std::size_t block_size, std::uint64_t total, const CopyOptions& options)
        : files_(files), block_size_(block_size), total_(total), options_(options)
    {
        for (auto& slot : slots_) {
            slot.data = std::make_unique_for_overwrite<std::byte[]>(block_size);
        }
    }

    BlockResults run()
    {
        std::jthread digesting;
        std::jthread reading_back;
        try {
            digesting = std::jthread([this] { guarded([this] { digest_stage(); }); });
            if (files_.stored >= 0) {
                reading_back = std::jthread([this] { guarded([this] { read_back_stage(); }); });
            }
        } catch (...) {
            finish_reading(true);   // a started stage ends before it is joined
            throw;
        }
        guarded([this] { read_stage(); });
        finish_reading(false);
        digesting.join();
        if (reading_back.joinable()) {
            reading_back.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return results_;
    }

private:
    static constexpr std::size_t SLOTS = 4;

    struct Slot {
        std::unique_ptr<std::byte[]> data;
        std::size_t size = 0;
    };

    // Runs a stage; its failure stops every stage and is the one reported
    // when it came first.
    template <typename Stage>
    void guarded(const Stage& stage)
    {
        try {
            stage();
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
                stopping_ = true;
            }
            changed_.notify_all();
        }
    }

    void finish_reading(bool stop)
    {
        {
            const std::lock_guard lock(mutex_);
            reading_done_ = true;
            stopping_ = stopping_ || stop;
        }
        changed_.notify_all();
    }

    void read_stage()
    {
        for (std::uint64_t block = 0;; ++block) {
            check_cancel(options_);
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || block < blocks_digested_ + SLOTS; });
                if (stopping_) {
                    return;
                }
            }
            Slot& slot = slots_[block % SLOTS];
            slot.size = read_block(files_.input, slot.data.get(), block_size_, files_.input_path);
            if (slot.size == 0) {
                return;
            }
            if (files_.output >= 0) {
                write_all(files_.output, slot.data.get(), slot.size, files_.output_path);
                start_writeback(files_, bytes_read_, slot.size);
            }
            {
                const std::lock_guard lock(mutex_);
                ++blocks_read_;
                bytes_read_ += slot.size;
            }
            changed_.notify_all();
            if (options_.progress) {
                options_.progress(bytes_read_, total_);
            }
            if (slot.size < block_size_) {
                return;
            }
        }
    }

    // Waits until block `block` was read (and written); false when it never
    // will be. `end` gets the bytes read so far.
    bool wait_for(std::uint64_t block, std::uint64_t* end = nullptr)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || reading_done_ || block < blocks_read_; });
        if (end != nullptr) {
            *end = bytes_read_;
        }
        return !stopping_ && block < blocks_read_;
    }

    void digest_stage()
    {
        Sha256 digest;
        std::uint64_t size = 0;
        for (std::uint64_t block = 0; wait_for(block); ++block) {
            const Slot& slot = slots_[block % SLOTS];
            digest.update(slot.data.get(), slot.size);
            size += slot.size;
            {
                const std::lock_guard lock(mutex_);
                ++blocks_digested_;
            }
            changed_.notify_all();
        }
        results_.sha256 = digest.finish();
        results_.size = size;
    }

    void read_back_stage()
    {
        const auto buffer = std::make_unique_for_overwrite<std::byte[]>(block_size_);
        Sha256 digest;
        std::uint64_t end = 0;
        for (std::uint64_t block = 0; wait_for(block, &end); ++block) {
            // Every block but the last is whole, so the bytes read so far
            // tell this block's size.
            const std::uint64_t offset = block * block_size_;
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, end - offset));
            make_stored(files_, offset, size, size < block_size_);
            const std::size_t got = read_back(files_, buffer.get(), size, digest);
            results_.stored_size += got;
            if (got < size) {
                break;   // shorter than written: the sizes will differ
            }
        }
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        read_back_rest(files_, buffer.get(), block_size_, digest, results_);
        results_.stored_sha256 = digest.finish();
    }

    const BlockFiles& files_;
    const std::size_t block_size_;
    const std::uint64_t total_;
    const CopyOptions& options_;
    std::array<Slot, SLOTS> slots_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t blocks_read_ = 0;       // read and written; the stages may take them
    std::uint64_t bytes_read_ = 0;
    std::uint64_t blocks_digested_ = 0;   // their slots are free again
    bool reading_done_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    BlockResults results_;   // sha256 and size by the digest stage, stored_* by the read-back stage
};

} // namespace

BlockResults run_blocks(const BlockFiles& files, std::size_t block_size, std::uint64_t total,
                        const CopyOptions& options, bool overlapped)
{
    if (!overlapped) {
        return run_inline(files, block_size, total, options);
    }
    return Overlapped(files, block_size, total, options).run();
}

} // namespace tsvo
