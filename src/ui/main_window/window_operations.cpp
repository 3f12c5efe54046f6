/*
 * Turns a window operation into the status-bar sentence for work that has no handler, by joining a
 * subject to a fixed ending: undo gives "Undo is not available yet".
 */
#include "ui/main_window/window_operations.hpp"

namespace tsvo::ui {

QString operation_unavailable_message(WindowOperation operation)
{
    const char* what = "";
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // operation without a subject here. Each subject must read well before "is", so it is a
    // singular phrase.
    switch (operation) {
    case WindowOperation::open_project:
        what = "Opening projects";
        break;
    case WindowOperation::create_project:
        what = "Creating projects";
        break;
    case WindowOperation::scan:
        what = "Scanning";
        break;
    case WindowOperation::undo:
        what = "Undo";
        break;
    case WindowOperation::redo:
        what = "Redo";
        break;
    case WindowOperation::analyse_assets:
        what = "Asset analysis";
        break;
    case WindowOperation::smart_assign_preview:
        what = "The Smart Assign preview";
        break;
    case WindowOperation::check_live_folders:
        what = "Checking live folders";
        break;
    case WindowOperation::health_check:
        what = "The manual health check";
        break;
    case WindowOperation::verify_recovery:
        what = "Verifying recovery checkpoints";
        break;
    case WindowOperation::refresh_assets:
        what = "Refreshing the asset layers";
        break;
    }
    return QString::fromUtf8(what) + QStringLiteral(" is not available yet");
}

} // namespace tsvo::ui
