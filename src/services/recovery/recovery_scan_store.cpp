#include "services/recovery/recovery_scan_store.hpp"

#include "utilities/time.hpp"

namespace tsvo::recovery {

void insert_running_scan(const db::ConnectionFactory& connect, const Project& project, const ScanStart& scan)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.execute("INSERT INTO recovery_scans (id, mode, source, source_drive, started_at, status, "
                           "filters_json) VALUES (?, ?, ?, ?, ?, 'running', ?)",
                           {scan.scan_id, scan.mode, scan.source, scan.source_drive, scan.started_at,
                            scan.filters_json});
    });
}

void complete_scan(const db::ConnectionFactory& connect, const Project& project, const QString& scan_id,
                   const std::vector<RecoveryCandidate>& candidates, std::int64_t scanned_bytes)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.begin_immediate();
        for (const RecoveryCandidate& c : candidates) {
            connection.execute(
                "INSERT INTO recovery_candidates (id, scan_id, mode, source_path, source_drive, original_name, "
                "recovered_name, original_folder, hierarchy_relative, deleted_at, size, extension, file_type, "
                "quality, probability, health_score, integrity_score, status, byte_offset, byte_length) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {c.candidate_id, c.scan_id, c.mode, c.source_path, c.source_drive, c.original_name,
                 c.recovered_name, c.original_folder, c.hierarchy_relative, c.deleted_at,
                 static_cast<long long>(c.size), c.extension, c.file_type, c.quality,
                 static_cast<long long>(c.probability), static_cast<long long>(c.health_score),
                 static_cast<long long>(c.integrity_score), c.status, c.offset, c.length});
        }
        connection.execute("UPDATE recovery_scans SET status = 'completed', completed_at = ?, scanned_bytes = ?, "
                           "candidate_count = ? WHERE id = ?",
                           {utc_now(), static_cast<long long>(scanned_bytes),
                            static_cast<long long>(candidates.size()), scan_id});
    });
}

void end_scan(const db::ConnectionFactory& connect, const Project& project, const QString& scan_id,
              const QString& status, std::int64_t scanned_bytes, const QString& error)
{
    connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        connection.execute(
            "UPDATE recovery_scans SET status = ?, completed_at = ?, scanned_bytes = ?, error = ? WHERE id = ?",
            {status, utc_now(), static_cast<long long>(scanned_bytes), error, scan_id});
    });
}

std::vector<RecoveryCandidate> read_candidates(const db::ConnectionFactory& connect, const Project& project,
                                               const QString& scan_id)
{
    return connect.connect(project, "recovery.db", [&](db::Connection& connection) {
        std::vector<RecoveryCandidate> candidates;
        for (const db::Row& r : connection.query(
                 "SELECT * FROM recovery_candidates WHERE scan_id = ? "
                 "ORDER BY original_folder COLLATE BINARY, original_name COLLATE BINARY, rowid",
                 {scan_id})) {
            candidates.push_back(RecoveryCandidate{
                .candidate_id = r["id"].as_text(),
                .scan_id = r["scan_id"].as_text(),
                .mode = r["mode"].as_text(),
                .source_path = r["source_path"].as_text(),
                .source_drive = r["source_drive"].as_text(),
                .original_name = r["original_name"].as_text(),
                .recovered_name = r["recovered_name"].as_text(),
                .original_folder = r["original_folder"].as_text(),
                .hierarchy_relative = r["hierarchy_relative"].as_text(),
                .deleted_at = r["deleted_at"].as_optional_text(),
                .size = r["size"].as_int(),
                .extension = r["extension"].as_text(),
                .file_type = r["file_type"].as_text(),
                .quality = r["quality"].as_text(),
                .probability = r["probability"].as_int(),
                .health_score = r["health_score"].as_int(),
                .integrity_score = r["integrity_score"].as_int(),
                .status = r["status"].as_text(),
                .offset = r["byte_offset"].as_optional_int(),
                .length = r["byte_length"].as_optional_int(),
            });
        }
        return candidates;
    });
}

} // namespace tsvo::recovery
