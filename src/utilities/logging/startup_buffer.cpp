/*
 * Queues log records in a deque that loses its oldest entry when full. A batch drained with
 * take_all() can be handed back through put_back_front(), which places it ahead of whatever
 * arrived in between. One never-freed instance serves the whole process.
 */
#include "utilities/logging/startup_buffer.hpp"

#include <iterator>

#include "utilities/logging/record_format.hpp"

namespace tsvo::logging {

void StartupBuffer::handle(const LogRecord& record)
{
    if (static_cast<int>(record.level) < static_cast<int>(Level::Info)) {
        return;
    }
    // Converted before the lock is taken, so other threads do not wait for it.
    BufferedRecord entry = to_buffered_record(record);
    std::lock_guard lock(mutex_);
    // With capacity 0 the size test below would hold for an empty deque, and pop_front() on that
    // is undefined.
    if (capacity_ == 0) {
        return;
    }
    if (records_.size() >= capacity_) {
        records_.pop_front();
    }
    records_.push_back(std::move(entry));
}

std::vector<BufferedRecord> StartupBuffer::take_all()
{
    std::deque<BufferedRecord> taken;
    {
        std::lock_guard lock(mutex_);
        // Only the swap needs the lock; the vector is built after its release.
        taken.swap(records_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

void StartupBuffer::put_back_front(std::vector<BufferedRecord> records)
{
    std::lock_guard lock(mutex_);
    records_.insert(records_.begin(), std::make_move_iterator(records.begin()),
                    std::make_move_iterator(records.end()));
    // Trims at the back, unlike handle(): with capacity 3, putting A, B before C, D keeps A, B, C.
    if (records_.size() > capacity_) {
        records_.resize(capacity_);
    }
}

std::vector<BufferedRecord> StartupBuffer::snapshot() const
{
    std::lock_guard lock(mutex_);
    return {records_.begin(), records_.end()};
}

std::size_t StartupBuffer::size() const
{
    std::lock_guard lock(mutex_);
    return records_.size();
}

void StartupBuffer::clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

std::shared_ptr<StartupBuffer> shared_startup_buffer()
{
    // Never destroyed, so records logged while the process exits still
    // find it.
    static const auto* const instance = new std::shared_ptr<StartupBuffer>(std::make_shared<StartupBuffer>());
    return *instance;
}

StartupBuffer& startup_buffer()
{
    static StartupBuffer& instance = *shared_startup_buffer();
    return instance;
}

} // namespace tsvo::logging
