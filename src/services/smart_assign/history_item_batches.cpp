/*
 * Queues history items and writes them as a group; time is checked only when an item is added, so
 * waiting alone writes nothing.
 */
#include "services/smart_assign/history_item_batches.hpp"

namespace tsvo::smart_assign {

HistoryItemBatches::HistoryItemBatches(const HistoryService& history, Project project, QString serial,
                                       std::chrono::milliseconds span)
    : history_(history), project_(std::move(project)), serial_(std::move(serial)), span_(span),
      last_write_(Clock::now())
{
}

void HistoryItemBatches::add(NewOperationItem item)
{
    waiting_.push_back(std::move(item));
    if (Clock::now() - last_write_ >= span_) {
        flush();
    }
}

void HistoryItemBatches::flush()
{
    if (!waiting_.empty()) {
        history_.add_items(project_, serial_, waiting_);
        // Cleared after the write returns, so items stay queued if add_items throws.
        waiting_.clear();
    }
    last_write_ = Clock::now();
}

} // namespace tsvo::smart_assign
