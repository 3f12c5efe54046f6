#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "utilities/verified_files.hpp"

namespace tsvo {

// Counts the bytes a run has copied or hashed, from any thread, and hands
// the running count to an observer on the run's own thread at most every
// 250 ms, and once at the end.
class ByteMeter {
public:
    using Observer = std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)>;

    ByteMeter(std::uint64_t total, Observer observer);

    void add(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }

    // Options whose progress hook adds each block of one file's copy or
    // digest to the count.
    CopyOptions options_for_one_file();

    // On the run's thread: tells the observer when 250 ms have passed.
    void report_if_due();
    // On the run's thread: tells the observer the final count.
    void finish();

private:
    std::uint64_t total_;
    Observer observer_;
    std::atomic<std::uint64_t> done_{0};
    std::chrono::steady_clock::time_point last_report_;
};

} // namespace tsvo
