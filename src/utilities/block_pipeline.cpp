#include "utilities/block_pipeline.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// Reading back bypasses the page cache where the file system allows
// (O_DIRECT on the stored descriptor): the bytes then come from the device
// whatever the cache holds, straight into a buffer aligned like this.
constexpr std::size_t DIRECT_ALIGNMENT = 4096;

struct AlignedFree {
    void operator()(std::byte* data) const { std::free(data); }
};
using AlignedBuffer = std::unique_ptr<std::byte[], AlignedFree>;

AlignedBuffer aligned_buffer(std::size_t size)
{
    const std::size_t rounded = (size + DIRECT_ALIGNMENT - 1) / DIRECT_ALIGNMENT * DIRECT_ALIGNMENT;
    auto* data = static_cast<std::byte*>(std::aligned_alloc(DIRECT_ALIGNMENT, rounded));
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    return AlignedBuffer(data);
}

// Reads the next `size` bytes of the output back from storage into
// `buffer` (aligned, with room for `size` rounded up to the alignment);
// returns how many there were. A direct read asks for whole aligned
// lengths and learns the end of the file from a short read.
std::size_t read_back(const BlockFiles& files, std::byte* buffer, std::size_t size)
{
    const int flags = ::fcntl(files.stored, F_GETFL);
    std::size_t got = 0;
    if (flags >= 0 && (flags & O_DIRECT) != 0) {
        const std::size_t rounded = (size + DIRECT_ALIGNMENT - 1) / DIRECT_ALIGNMENT * DIRECT_ALIGNMENT;
        const auto& read = file_system_calls().read;
        while (got < size) {
            const ssize_t done = read(files.stored, buffer + got, rounded - got);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done < 0 && errno == EINVAL && got == 0) {
                // The file system opened it for direct reads but will not
                // do them: read through the (dropped) page cache instead.
                if (::fcntl(files.stored, F_SETFL, flags & ~O_DIRECT) != 0) {
                    throw_errno(files.output_path);
                }
                return read_back(files, buffer, size);
            }
            if (done < 0) {
                throw_errno(files.output_path);
            }
            got += static_cast<std::size_t>(done);
            if (done == 0 || got % DIRECT_ALIGNMENT != 0) {
                break;   // the end of the file
            }
        }
        got = std::min(got, size);   // beyond: the file is longer than written, which its size shows
    } else {
        got = read_block(files.stored, buffer, size, files.output_path);
    }
    return got;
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
            kept.size = 0;   // stays true should the allocation fail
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
    AlignedBuffer stored_buffer;
    std::unique_ptr<Sha256> stored_digest;
    std::byte* stored = nullptr;
    if (files.stored >= 0) {
        stored_buffer = aligned_buffer(block_size);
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
                const std::size_t stored_got = read_back(files, stored, got);
                stored_digest->update(stored, stored_got);
                results.stored_size += stored_got;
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
        results.stored_sha256 = stored_digest->finish();
    }
    return results;
}

// The stages on threads of their own, joined by two rings of slots: the
// calling thread reads each block into a free slot of the source ring and
// writes it; one thread digests the source ring and frees its slots.
// Reading back, one thread waits for each written block to reach the
// device and reads it back into a free slot of the stored ring, which
// another thread digests: the device's latency is never paid while
// digesting. Reading back trails writing by at most LEAD blocks and never
// holds the source's slots.
class Overlapped {
public:
    Overlapped(const BlockFiles& files, std::size_t block_size, std::uint64_t total, const CopyOptions& options)
        : files_(files), block_size_(block_size), total_(total), options_(options)
    {
        for (auto& slot : source_.buffers) {
            slot.data = aligned_buffer(block_size);
        }
        if (files_.stored >= 0) {
            for (auto& slot : stored_.buffers) {
                slot.data = aligned_buffer(block_size);
            }
        }
    }

    BlockResults run()
    {
        std::vector<std::jthread> stages;
        stages.reserve(3);
        try {
            stages.emplace_back([this] { guarded([this] { digest_stage(source_, results_.sha256, results_.size); }); });
            if (files_.stored >= 0) {
                stages.emplace_back([this] { guarded([this] { read_back_stage(); }); });
                stages.emplace_back([this] {
                    guarded([this] { digest_stage(stored_, results_.stored_sha256, results_.stored_size); });
                });
            }
        } catch (...) {
            stop();   // the stages started end before they are joined
            throw;
        }
        guarded([this] { read_stage(); });
        close(source_);
        for (auto& stage : stages) {
            stage.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return results_;
    }

private:
    static constexpr std::size_t SLOTS = 4;
    static constexpr std::uint64_t LEAD = 8;

    struct Slot {
        AlignedBuffer data;
        std::size_t size = 0;
    };

    struct Ring {
        std::array<Slot, SLOTS> buffers;
        std::uint64_t filled = 0;     // blocks put in so far
        std::uint64_t bytes = 0;      // their bytes
        std::uint64_t digested = 0;   // their slots are free again
        bool closed = false;          // no more blocks will come

        Slot& slot(std::uint64_t block) { return buffers[block % SLOTS]; }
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
            }
            stop();
        }
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

    // Waits until the slot of `block` is free; false when stopping.
    bool wait_free(Ring& ring, std::uint64_t block)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || block < ring.digested + SLOTS; });
        return !stopping_;
    }

    // Waits until `block` was put in; false when it never will be.
    // `bytes` gets the bytes put in so far.
    bool wait_filled(Ring& ring, std::uint64_t block, std::uint64_t* bytes = nullptr)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || ring.closed || block < ring.filled; });
        if (bytes != nullptr) {
            *bytes = ring.bytes;
        }
        return !stopping_ && block < ring.filled;
    }

    // Keeps writing at most LEAD blocks ahead of reading back, so both
    // digests advance together and little is left to read back once the
    // last block is written (reading back that ended early, on a file
    // shorter than written, holds nothing back); false when stopping.
    bool wait_read_back(std::uint64_t block)
    {
        if (files_.stored < 0) {
            return true;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || stored_.closed || block < stored_.filled + LEAD; });
        return !stopping_;
    }

    template <typename Change>
    void update(const Change& change)
    {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    void close(Ring& ring)
    {
        update([&] { ring.closed = true; });
    }

    void read_stage()
    {
        std::uint64_t bytes = 0;
        for (std::uint64_t block = 0;; ++block) {
            check_cancel(options_);
            if (!wait_free(source_, block) || !wait_read_back(block)) {
                return;
            }
            Slot& slot = source_.slot(block);
            slot.size = read_block(files_.input, slot.data.get(), block_size_, files_.input_path);
            if (slot.size == 0) {
                return;
            }
            if (files_.output >= 0) {
                write_all(files_.output, slot.data.get(), slot.size, files_.output_path);
                start_writeback(files_, bytes, slot.size);
            }
            bytes += slot.size;
            update([&] {
                ++source_.filled;
                source_.bytes = bytes;
            });
            if (options_.progress) {
                options_.progress(bytes, total_);
            }
            if (slot.size < block_size_) {
                return;
            }
        }
    }

    void digest_stage(Ring& ring, std::string& sha256, std::uint64_t& size)
    {
        Sha256 digest;
        for (std::uint64_t block = 0; wait_filled(ring, block); ++block) {
            const Slot& slot = ring.slot(block);
            digest.update(slot.data.get(), slot.size);
            size += slot.size;
            update([&] { ++ring.digested; });
        }
        sha256 = digest.finish();
    }

    void read_back_stage()
    {
        std::uint64_t written = 0;
        for (std::uint64_t block = 0; wait_filled(source_, block, &written); ++block) {
            if (!wait_free(stored_, block)) {
                return;
            }
            // Every block but the last is whole, so the bytes written so
            // far tell this block's size.
            const std::uint64_t offset = block * block_size_;
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, written - offset));
            make_stored(files_, offset, size, size < block_size_);
            Slot& slot = stored_.slot(block);
            slot.size = read_back(files_, slot.data.get(), size);
            update([&] { ++stored_.filled; });
            if (slot.size < size) {
                break;   // shorter than written: the sizes will differ
            }
        }
        close(stored_);
    }

    const BlockFiles& files_;
    const std::size_t block_size_;
    const std::uint64_t total_;
    const CopyOptions& options_;
    Ring source_;
    Ring stored_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    BlockResults results_;   // sha256 and size by the source's digest stage, stored_* by the stored one's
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
