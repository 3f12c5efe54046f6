#pragma once

#include <chrono>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "services/history_service.hpp"

namespace tsvo::smart_assign {

// The history items of a long run of small files, written in groups: an
// item waits until about `span` of work has passed since the last write,
// then everything waiting goes in one transaction. flush() writes the
// rest; call it before the operation completes or fails.
class HistoryItemBatches {
public:
    HistoryItemBatches(const HistoryService& history, Project project, QString serial,
                       std::chrono::milliseconds span = std::chrono::milliseconds(200));

    void add(NewOperationItem item);
    void flush();

private:
    using Clock = std::chrono::steady_clock;

    const HistoryService& history_;
    Project project_;
    QString serial_;
    std::chrono::milliseconds span_;
    std::vector<NewOperationItem> waiting_;
    Clock::time_point last_write_;
};

} // namespace tsvo::smart_assign
