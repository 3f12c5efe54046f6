#pragma once

#include <cstdint>
#include <functional>

#include <QString>

namespace tsvo {

// Rows written so far, 0 (the total is not counted in advance) and the
// relative path of the row just written.
using ReportProgress = std::function<void(std::int64_t current, std::int64_t total, const QString& relative_path)>;

// What a report run may report to or ask of its caller; all optional, all
// called on the thread that writes the report.
struct ReportCallbacks {
    ReportProgress progress{};
    std::function<bool()> cancel{};  // true once the operator has cancelled
    std::function<void()> pause{};   // returns when not paused, resumed or cancelled
};

inline constexpr const char* REPORT_CANCEL_MESSAGE = "Report generation cancelled by operator.";

} // namespace tsvo
