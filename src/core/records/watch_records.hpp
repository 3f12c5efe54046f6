/*
 * Value types for watched folders and the issues found in them; an event carries its own path text
 * and no watch_id.
 */
#pragma once

#include <filesystem>
#include <optional>

#include <QString>

#include "core/json_object.hpp"

namespace tsvo {

// A watched folder.
struct WatchFolder {
    QString watch_id{};
    std::filesystem::path path{};
    bool enabled = false;
    bool automatic_fix = false;
    // No value until a check has been recorded.
    std::optional<QString> last_checked_at{};

    bool operator==(const WatchFolder&) const = default;
};

// One issue detected in a watched folder.
struct WatchEvent {
    QString event_id{};
    QString detected_at{};
    QString issue_type{};
    QString path{};
    JsonObject detail{};
    QString state{};
    // Stays without a value while nothing has been decided.
    std::optional<QString> decision{};

    bool operator==(const WatchEvent&) const = default;
};

} // namespace tsvo
