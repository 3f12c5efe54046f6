#pragma once

#include <optional>

#include <QString>

namespace tsvo::ui {

// Whether a failure is a quiet stop (shown in the status bar or on the
// page, never in an error box). A worker's failure carries its own answer,
// `cancelled`, taken from the failure's type (OperationCancelled), and that
// alone decides: a real error whose text merely mentions "Cancelled" is
// still an error. Only a failure known by its text alone (no flag) falls
// back to looking for "cancelled" in any letter case.
bool is_quiet_stop(const QString& message, std::optional<bool> cancelled);

} // namespace tsvo::ui
