/*
 * Plain value types that carry health, report, search, notification and dashboard data. Apart from
 * comparison they have no behaviour and enforce nothing: counts, percentages and texts are stored
 * as given, so whoever fills a struct must keep its members consistent. All are aggregates, which
 * makes the declaration order part of the interface wherever one is built with positional braces.
 */
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_object.hpp"
#include "core/ordered_map.hpp"

namespace tsvo {

// Result of a health verification.
struct HealthReport {
    // Starts false, so a report that no check has filled in does not read as healthy.
    bool healthy = false;
    OrderedMap<QString> database_results{};
    std::int64_t indexed_assets = 0;
    std::int64_t missing_assets = 0;
    std::int64_t changed_assets = 0;
    QString checked_at{};
    QStringList notes{};
    std::int64_t duplicate_assets = 0;
    std::int64_t corrupted_assets = 0;
    std::int64_t broken_links = 0;
    std::int64_t offline_drives = 0;
    std::int64_t missing_metadata = 0;
    OrderedMap<std::int64_t> category_scores{};
    QStringList recommendations{};

    // Compares the time as well as the figures: two runs with equal counts but different
    // checked_at values are unequal.
    bool operator==(const HealthReport&) const = default;
};

// A written report file.
struct ReportResult {
    std::filesystem::path path{};
    QString format_name{};
    std::int64_t asset_count = 0;
    QString generated_at{};
    JsonObject metadata{};

    bool operator==(const ReportResult&) const = default;
};

// One hit of global search.
struct SearchResult {
    QString category{};
    QString title{};
    QString detail{};
    QString location{};
    std::int64_t relevance = 0;

    bool operator==(const SearchResult&) const = default;
};

// One application notification.
struct NotificationRecord {
    QString notification_id{};
    QString at{};
    QString severity{};
    QString title{};
    QString message{};
    QString module{};
    // A new notification counts as unread until someone sets this.
    bool read = false;

    bool operator==(const NotificationRecord&) const = default;
};

// Everything the dashboard shows.
struct DashboardSnapshot {
    QString project_name{};
    std::int64_t assets = 0;
    std::int64_t folders = 0;
    std::int64_t storage_bytes = 0;
    std::int64_t available_percent = 0;
    // The three disk figures are independent members; none is computed from the others here, so
    // they should come from one reading.
    std::int64_t disk_total = 0;
    std::int64_t disk_used = 0;
    std::int64_t disk_free = 0;
    OrderedMap<QString> database_status{};
    OrderedMap<QString> module_status{};
    // name, path, last opened
    std::vector<std::array<QString, 3>> recent_projects{};
    // start time, kind, status, summary
    std::vector<std::array<QString, 4>> recent_operations{};
    std::vector<NotificationRecord> recent_notifications{};
    // time, module, message
    std::vector<std::array<QString, 3>> recent_errors{};
    OrderedMap<std::int64_t> statistics{};

    // Compares the lists element by element, so a change of the read flag in one notification is
    // enough to make two snapshots differ.
    bool operator==(const DashboardSnapshot&) const = default;
};

} // namespace tsvo
