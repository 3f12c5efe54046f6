#pragma once

#include <vector>

#include <QString>

#include "database/sqlite_connection.hpp"

namespace tsvo::rename {

// One file of a committed rename as the checkpoint manifest lists it.
struct CheckpointItem {
    QString source{};   // project-relative, "/" separators
    QString target{};
    std::int64_t size = 0;
    QString sha256{};

    bool operator==(const CheckpointItem&) const = default;
};

// Records a Time Machine checkpoint of a committed rename in recovery.db:
// a new random id, now, "Time Machine checkpoint {serial}", the serial and
// a manifest (sorted keys, non-ASCII escaped) of type "rename_batch" with
// the first item's source and target and every item.
void write_rename_checkpoint(db::Connection& recovery_db, const QString& operation_serial,
                             const std::vector<CheckpointItem>& items);

} // namespace tsvo::rename
