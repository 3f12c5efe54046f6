#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "core/records/project_records.hpp"
#include "core/records/recovery_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::recovery {

// The recovery_scans row as a scan starts.
struct ScanStart {
    QString scan_id;
    QString mode;
    QString source;
    QString source_drive;
    QString started_at;
    std::string filters_json;
};

// Inserts the scan's row with status "running", in a transaction of its own.
void insert_running_scan(const db::ConnectionFactory& connect, const Project& project, const ScanStart& scan);

// Inserts the candidates and marks the scan "completed" with their count,
// all in one transaction: a scan that fails here keeps no candidates.
void complete_scan(const db::ConnectionFactory& connect, const Project& project, const QString& scan_id,
                   const std::vector<RecoveryCandidate>& candidates, std::int64_t scanned_bytes);

// Marks the scan "failed" or "cancelled" with the error's text.
void end_scan(const db::ConnectionFactory& connect, const Project& project, const QString& scan_id,
              const QString& status, std::int64_t scanned_bytes, const QString& error);

// The candidates stored for a scan, by original folder, then original name
// (code-point order).
std::vector<RecoveryCandidate> read_candidates(const db::ConnectionFactory& connect, const Project& project,
                                               const QString& scan_id);

} // namespace tsvo::recovery
