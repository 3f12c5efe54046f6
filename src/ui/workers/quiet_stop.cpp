/*
 * Answers from the cancelled flag when there is one, otherwise from the message text.
 */
#include "ui/workers/quiet_stop.hpp"

namespace tsvo::ui {

bool is_quiet_stop(const QString& message, std::optional<bool> cancelled)
{
    if (cancelled.has_value()) {
        return *cancelled;
    }
    return message.contains(QStringLiteral("cancelled"), Qt::CaseInsensitive);
}

} // namespace tsvo::ui
