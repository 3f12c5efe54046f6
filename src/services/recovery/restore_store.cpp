/*
 * Records a restore in "recovery.db" as one recovery_operations row plus recovery_items rows that
 * share its operation serial. The operation row is inserted as 'running', items are added as they
 * are processed, and finish_restore updates the row by its serial. Each step is stored on its own,
 * so an interrupted restore leaves its items so far and a row still marked 'running'.
 */
#include "services/recovery/restore_store.hpp"

#include "core/native_bytes.hpp"
#include "utilities/time.hpp"

namespace tsvo::recovery {

// An empty scan_id is stored as NULL, so a restore without a scan does not point at a scan with an
// empty id.
void insert_running_restore(const db::ConnectionFactory& connect, const Project& project,
                            const RecoveryOperationResult& result, const QString& scan_id, const QString& started_at)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.execute(
            "INSERT INTO recovery_operations (operation_serial, scan_id, source_drive, destination, method, "
            "started_at, recovered_files, recovered_folders, failed_files, skipped_files, bytes_recovered, status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'running')",
            {result.operation_serial, scan_id.isEmpty() ? std::optional<QString>() : std::optional(scan_id),
             result.source_drive, text_from_native_bytes(result.destination.native()), result.method, started_at,
             result.recovered_files, result.recovered_folders, result.failed_files, result.skipped_files,
             result.bytes_recovered});
    });
}

// The serial comes separately because the item row does not carry it; it must be the one given to
// insert_running_restore.
void insert_restore_item(const db::ConnectionFactory& connect, const Project& project, const QString& serial,
                         const RestoreItemRow& item)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.execute("INSERT INTO recovery_items (operation_serial, candidate_id, source, destination, "
                           "checksum, size, status, error) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           {serial, item.candidate_id, item.source, item.destination, item.checksum, item.size,
                            item.status, item.error});
    });
}

// The counters replace the stored ones and are not added to them, so `result` must hold the totals
// of the whole restore. A serial without a row changes nothing.
void finish_restore(const db::ConnectionFactory& connect, const Project& project,
                    const RecoveryOperationResult& result, const QString& status)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.execute(
            "UPDATE recovery_operations SET completed_at = ?, duration_seconds = ?, recovered_files = ?, "
            "recovered_folders = ?, failed_files = ?, skipped_files = ?, bytes_recovered = ?, status = ? "
            "WHERE operation_serial = ?",
            {utc_now(), result.duration_seconds, result.recovered_files, result.recovered_folders,
             result.failed_files, result.skipped_files, result.bytes_recovered, status, result.operation_serial});
    });
}

} // namespace tsvo::recovery
