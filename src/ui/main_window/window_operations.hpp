#pragma once

#include <cstddef>

#include <QString>

namespace tsvo::ui {

// Work the window's buttons, actions and keys start but that belongs to
// module pages and project loading. Each has a handler the window runs;
// until one is installed the status bar says the work is not available.
enum class WindowOperation {
    open_project,
    create_project,
    scan,
    undo,
    redo,
    analyse_assets,
    smart_assign_preview,
    check_live_folders,
    health_check,
    verify_recovery,
    refresh_assets,  // keep last: it sizes the handler table
};

inline constexpr std::size_t WINDOW_OPERATION_COUNT = static_cast<std::size_t>(WindowOperation::refresh_assets) + 1;

// The status-bar text shown when an operation has no handler yet.
QString operation_unavailable_message(WindowOperation operation);

} // namespace tsvo::ui
