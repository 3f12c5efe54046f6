/*
 * Turns the running totals of single files into one count for a whole run, which any thread may
 * raise without a lock.
 */
#include "utilities/byte_meter.hpp"

namespace tsvo {

namespace {
constexpr auto REPORT_INTERVAL = std::chrono::milliseconds(250);
}

ByteMeter::ByteMeter(std::uint64_t total, Observer observer)
    : total_(total), observer_(std::move(observer)), last_report_(std::chrono::steady_clock::now())
{
}

CopyOptions ByteMeter::options_for_one_file()
{
    CopyOptions options;
    if (observer_) {
        auto counted = std::make_shared<std::uint64_t>(0);
        options.progress = [this, counted](std::uint64_t bytes_done, std::uint64_t) {
            // The hook receives a file's total so far, so only its growth is added: calls with 100
            // and then 250 add 100 and then 150. It holds `this`, so the meter must outlive the
            // options.
            if (bytes_done > *counted) {
                add(bytes_done - *counted);
                *counted = bytes_done;
            }
        };
    }
    return options;
}

void ByteMeter::report_if_due()
{
    if (!observer_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_report_ >= REPORT_INTERVAL) {
        last_report_ = now;
        observer_(done_.load(std::memory_order_relaxed), total_);
    }
}

void ByteMeter::finish()
{
    if (observer_) {
        observer_(done_.load(std::memory_order_relaxed), total_);
    }
}

} // namespace tsvo
