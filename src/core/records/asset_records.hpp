#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_object.hpp"

namespace tsvo {

// One indexed file.
struct AssetRecord {
    QString relative_path{};
    QString name{};
    QString extension{};
    QString parent_path{};
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::optional<QString> mime_type{};
    bool is_present = false;

    bool operator==(const AssetRecord&) const = default;
};

// The recognition result for one file.
struct AssetIntelligence {
    QString relative_path{};
    QString category{};
    double confidence = 0.0;
    JsonObject metadata{};
    QString analyzed_at{};

    bool operator==(const AssetIntelligence&) const = default;
};

// Progress of a running scan.
struct ScanProgress {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes_total = 0;
    QString current_path{};

    bool operator==(const ScanProgress&) const = default;
};

// Result of a finished scan.
struct ScanSummary {
    std::int64_t scan_id = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes_total = 0;
    std::int64_t missing = 0;
    double duration_seconds = 0.0;
    // Entries left out of the index: unreadable files, and files or
    // folders whose names are not valid UTF-8.
    std::int64_t skipped = 0;

    bool operator==(const ScanSummary&) const = default;
};

} // namespace tsvo
