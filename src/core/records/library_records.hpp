/*
 * Value types for browsing the library: a LibrarySnapshot owns its items and the figures of one
 * folder by value, so a copy stays usable after its source is gone. History entries stand apart
 * from it and name files by path text only.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_object.hpp"

namespace tsvo {

// One entry of the library explorer.
struct LibraryItem {
    QString relative_path{};
    QString name{};
    QString kind{};
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    // No value means that no type is recorded, which stays distinct from an empty string, also in
    // comparisons.
    std::optional<QString> mime_type{};
    bool favorite = false;
    // Starts false, so code that builds an item has to state explicitly that the file is there.
    bool present = false;

    bool operator==(const LibraryItem&) const = default;
};

// Aggregate figures of one folder.
struct FolderVexo {
    QString relative_path{};
    std::int64_t file_count = 0;
    std::int64_t folder_count = 0;
    std::int64_t total_bytes = 0;
    std::int64_t missing_files = 0;
    std::int64_t health_percent = 0;
    JsonObject metadata{};

    bool operator==(const FolderVexo&) const = default;
};

// One view of the library.
struct LibrarySnapshot {
    QString root{};
    std::vector<LibraryItem> items{};
    QStringList favorites{};
    FolderVexo folder_vexo{};

    bool operator==(const LibrarySnapshot&) const = default;
};

// One entry of a file's or folder's history.
struct VexoHistoryEvent {
    QString event_id{};
    QString relative_path{};
    QString action{};
    // Both paths are optional, so an action that has only one of them, or neither, can be recorded
    // without an invented value.
    std::optional<QString> old_path{};
    std::optional<QString> new_path{};
    QString user_name{};
    QString at{};
    std::optional<QString> operation_serial{};
    JsonObject detail{};

    bool operator==(const VexoHistoryEvent&) const = default;
};

} // namespace tsvo
