/*
 * Keeps the outcome of clone runs in the clone_runs table of history.db and reads the newest one
 * back. A row holds the figures twice, as columns and as JSON text, and reading uses the columns
 * alone. Paths are turned into text on the way in and back into native bytes on the way out. The
 * rate is meant to be worked out from the duration after rounding, so that the two stored figures
 * agree.
 */
#include "services/clone/clone_report_store.hpp"

#include "core/native_bytes.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/rounding.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

JsonObject report_object(const CloneReport& report)
{
    return JsonObject{
        {"bytes", report.bytes_copied},
        {"copied", report.copied_files},
        {"destination", text_from_native_bytes(report.destination.native()).toStdString()},
        {"duration_seconds", report.duration_seconds},
        {"failed", report.failed_files},
        {"mode", report.mode.toStdString()},
        {"operation_serial", report.operation_serial.toStdString()},
        {"skipped", report.skipped_files},
        {"total_files", report.total_files},
        {"transfer_bytes_per_second", report.transfer_bytes_per_second},
        {"verified", report.verified_files},
    };
}

void write_report(const db::ConnectionFactory& connect, const Project& project, const CloneReport& report)
{
    connect.connect(project, "history.db", [&](db::Connection& connection) {
        // The thirteen values are bound by position and must stay in the order of the column list.
        // Replacing deletes the old row and inserts a new one, which is why a rewritten report
        // moves to the end of the rowid order.
        connection.execute(
            "INSERT OR REPLACE INTO clone_runs (operation_serial, mode, source, destination, total_files, "
            "copied_files, skipped_files, failed_files, verified_files, bytes_copied, duration_seconds, "
            "transfer_bytes_per_second, report_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {report.operation_serial, report.mode, text_from_native_bytes(project.root.native()),
             text_from_native_bytes(report.destination.native()), report.total_files, report.copied_files,
             report.skipped_files, report.failed_files, report.verified_files, report.bytes_copied,
             report.duration_seconds, report.transfer_bytes_per_second,
             write_json(report_object(report).value())});
    });
}

std::optional<CloneReport> read_latest_report(const db::ConnectionFactory& connect, const Project& project)
{
    return connect.connect(project, "history.db", [&](db::Connection& connection) -> std::optional<CloneReport> {
        // The rowid stands for age here, as the query uses no time column.
        const std::optional<db::Row> row = connection.query_one(
            "SELECT operation_serial, mode, destination, total_files, copied_files, skipped_files, failed_files, "
            "verified_files, bytes_copied, duration_seconds, transfer_bytes_per_second FROM clone_runs "
            "ORDER BY rowid DESC LIMIT 1");
        // A project without a recorded clone is an ordinary case, not an error.
        if (!row) {
            return std::nullopt;
        }
        const db::Row& r = *row;
        return CloneReport{
            .operation_serial = r["operation_serial"].as_text(),
            .mode = r["mode"].as_text(),
            .destination = fs::path(native_bytes(r["destination"].as_text())),
            .total_files = r["total_files"].as_int(),
            .copied_files = r["copied_files"].as_int(),
            .skipped_files = r["skipped_files"].as_int(),
            .failed_files = r["failed_files"].as_int(),
            .verified_files = r["verified_files"].as_int(),
            .bytes_copied = r["bytes_copied"].as_int(),
            .duration_seconds = r["duration_seconds"].as_double(),
            .transfer_bytes_per_second = r["transfer_bytes_per_second"].as_double(),
        };
    });
}

double rounded_duration(double seconds)
{
    // A tie goes to the even digit, so 0.0625 becomes 0.062; a run shorter than half a millisecond
    // becomes 0.
    return round_half_even(seconds, 3);
}

double transfer_rate(std::int64_t bytes, double rounded_seconds)
{
    // The test keeps a zero duration out of the division: 1000 bytes in 0.5 seconds give 2000, and
    // 1000 bytes in 0 seconds give 1000.
    return rounded_seconds > 0.0 ? static_cast<double>(bytes) / rounded_seconds : static_cast<double>(bytes);
}

} // namespace tsvo::clone
