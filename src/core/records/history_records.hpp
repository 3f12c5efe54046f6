#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_object.hpp"

namespace tsvo {

// One entry of the permanent operation history.
struct OperationRecord {
    QString serial{};
    QString kind{};
    QString status{};
    QString started_at{};
    std::optional<QString> completed_at{};
    QString summary{};
    bool reversible = false;
    std::optional<QString> undone_by{};
    std::optional<QString> error_message{};
    QString user{};
    QString machine{};
    QString reason{};
    std::int64_t affected_files = 0;
    std::optional<std::int64_t> duration_ms{};

    bool operator==(const OperationRecord&) const = default;
};

// One per-file item of an operation, as read back.
struct OperationItem {
    std::int64_t ordinal = 0;
    QString source{};
    std::optional<QString> target{};
    std::optional<std::int64_t> size{};
    std::optional<QString> checksum{};
    QString status{};
    JsonObject metadata{};

    bool operator==(const OperationItem&) const = default;
};

// A point of the undo timeline.
struct TimelineCheckpoint {
    QString checkpoint_id{};
    QString operation_serial{};
    QString created_at{};
    QString label{};
    QString scope{};
    QString status{};
    std::int64_t affected_files = 0;

    bool operator==(const TimelineCheckpoint&) const = default;
};

// A user-definable naming pattern. The name template is stored under the
// JSON key "template".
struct RenamePattern {
    QString name_template = QStringLiteral("{project}{separator}{camera}{separator}{serial}");
    QString project_prefix = QStringLiteral("PROJECT");
    QString department_prefix{};
    QString camera_prefix = QStringLiteral("CAM");
    QString scene{};
    QString shot{};
    QString take{};
    QString sequence{};
    QString custom_text{};
    QString separator = QStringLiteral("_");
    std::int64_t padding = 6;

    bool operator==(const RenamePattern&) const = default;
};

// One file of a rename preview.
struct RenamePreviewItem {
    QString group_id{};
    QString source_relative{};
    QString old_name{};
    QString new_name{};
    std::int64_t serial = 0;
    QString status{};
    QStringList warnings{};
    QStringList conflicts{};

    bool operator==(const RenamePreviewItem&) const = default;
};

// A whole rename preview.
struct RenameBatchPreview {
    std::vector<RenamePreviewItem> items{};
    std::int64_t total_files = 0;
    std::int64_t affected_assets = 0;
    std::int64_t conflict_count = 0;
    std::int64_t warning_count = 0;
    double estimated_seconds = 0.0;

    bool operator==(const RenameBatchPreview&) const = default;
};

// The state of one serial scope.
struct SerialProfile {
    QString scope_key{};
    QString project{};
    QString department{};
    QString camera{};
    QString prefix{};
    std::int64_t last_serial = 0;
    std::int64_t padding = 0;
    QString updated_at{};
    QString user{};
    QString machine{};

    bool operator==(const SerialProfile&) const = default;
};

// What opening a project, or the start of a rename, put right after a
// rename, undo or redo that was interrupted (a killed process, a power
// loss): the files returned to their previous names and those that stayed
// where they were, project-relative.
struct RecoveredExecution {
    QString serial{};
    QString kind{};
    QStringList returned{};
    QStringList left{};

    bool operator==(const RecoveredExecution&) const = default;
};

} // namespace tsvo
