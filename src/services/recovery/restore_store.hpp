#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::recovery {

// One processed candidate of a restore, as recovery_items keeps it.
struct RestoreItemRow {
    QString candidate_id{};
    QString source{};
    std::optional<QString> destination{};   // the target path; none when the source was unavailable
    std::optional<QString> checksum{};      // SHA-256, recovered items only
    std::int64_t size = 0;                  // 0 unless recovered
    QString status{};                       // "recovered", "skipped" or "failed"
    std::optional<QString> error{};
};

// The restore's row in recovery_operations, status "running", its
// counters as `result` has them.
void insert_running_restore(const db::ConnectionFactory& connect, const Project& project,
                            const RecoveryOperationResult& result, const QString& scan_id, const QString& started_at);

// One item row, in a transaction of its own.
void insert_restore_item(const db::ConnectionFactory& connect, const Project& project, const QString& serial,
                         const RestoreItemRow& item);

// Ends the restore's row: completed_at now, the duration, every counter
// of `result` and `status` ("completed", "failed" or "cancelled").
void finish_restore(const db::ConnectionFactory& connect, const Project& project,
                    const RecoveryOperationResult& result, const QString& status);

} // namespace tsvo::recovery
