#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "utilities/logging/log_handler.hpp"
#include "utilities/logging/log_record.hpp"

namespace tsvo::logging {

// Keeps records of level INFO and above in memory until a project's event
// log takes them. Bounded: when full, each new record pushes out the
// oldest. Every operation runs under the buffer's own lock.
class StartupBuffer final : public LogHandler {
public:
    static constexpr std::size_t default_capacity = 10000;

    explicit StartupBuffer(std::size_t capacity = default_capacity) : capacity_(capacity) {}

    void handle(const LogRecord& record) override;

    // Empties the buffer and returns its records, oldest first, in one step.
    std::vector<BufferedRecord> take_all();

    // Puts records back in front of those logged since, keeping their
    // order. When the total exceeds the capacity, the newest records beyond
    // it are dropped.
    void put_back_front(std::vector<BufferedRecord> records);

    // A copy of the records, oldest first.
    std::vector<BufferedRecord> snapshot() const;

    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    void clear();

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<BufferedRecord> records_;
};

// The process-wide buffer, alive for the whole run.
StartupBuffer& startup_buffer();

// The same buffer as a handler that can be attached to the top logger.
std::shared_ptr<StartupBuffer> shared_startup_buffer();

} // namespace tsvo::logging
