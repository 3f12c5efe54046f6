#pragma once

#include <cstdint>

#include <QString>

#include "core/json_object.hpp"

namespace tsvo {

// One row of a project's event log, as read back for display.
struct ProjectEvent {
    std::int64_t id = 0;
    QString at;
    QString level;
    QString logger;
    QString module;
    QString message;
    JsonObject context;

    bool operator==(const ProjectEvent&) const = default;
};

} // namespace tsvo
