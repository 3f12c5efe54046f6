/*
 * Independent value types for plug-ins, engine figures, maintenance and release checks, each
 * compared member by member and none validating its contents.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/ordered_map.hpp"

namespace tsvo {

// One discovered plug-in manifest.
struct PluginDescriptor {
    QString plugin_id{};
    QString name{};
    QString version{};
    QString module_kind{};
    QString entry_point{};
    // Off by default: a descriptor filled only in part does not count as enabled.
    bool enabled = false;
    std::filesystem::path source{};
    // Starts at 1 rather than 0, so a descriptor whose version is never set reports interface
    // version 1.
    std::int64_t api_version = 1;

    bool operator==(const PluginDescriptor&) const = default;
};

// Run-time figures of the engine.
struct PerformanceSnapshot {
    double startup_seconds = 0.0;
    std::int64_t memory_bytes = 0;
    double cpu_seconds = 0.0;
    std::int64_t active_tasks = 0;
    std::int64_t database_bytes = 0;
    std::int64_t indexed_assets = 0;

    bool operator==(const PerformanceSnapshot&) const = default;
};

// Result of a maintenance or release action.
struct MaintenanceResult {
    QString action{};
    bool successful = false;
    QString detail{};
    QStringList affected_databases{};
    // Empty when there is no output path to report; test it before use, whatever successful says.
    std::optional<std::filesystem::path> output{};

    bool operator==(const MaintenanceResult&) const = default;
};

// Result of release validation.
struct QAResult {
    bool passed = false;
    QString checked_at{};
    OrderedMap<QString> checks{};
    double duration_seconds = 0.0;
    // Stored separately from passed, and neither is derived from the other here; both start false.
    bool release_ready = false;

    bool operator==(const QAResult&) const = default;
};

} // namespace tsvo
