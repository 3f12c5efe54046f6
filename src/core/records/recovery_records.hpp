#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

namespace tsvo {

// One entry of the recovery journal.
struct RecoveryCheckpoint {
    QString checkpoint_id{};
    QString created_at{};
    QString label{};
    std::optional<QString> operation_serial{};
    QString state{};

    bool operator==(const RecoveryCheckpoint&) const = default;
};

// The operator's filter for recovery candidates; the default filters nothing.
struct RecoveryFilter {
    std::optional<QString> date_from{};
    std::optional<QString> date_to{};
    QString folder{};
    QString drive{};
    QString extension{};
    QString file_type{};
    QString project{};
    std::optional<std::int64_t> minimum_size{};
    std::optional<std::int64_t> maximum_size{};
    QString status{};

    bool operator==(const RecoveryFilter&) const = default;
};

// One recoverable file.
struct RecoveryCandidate {
    QString candidate_id{};
    QString scan_id{};
    QString mode{};
    QString source_path{};
    QString source_drive{};
    QString original_name{};
    QString recovered_name{};
    QString original_folder{};
    QString hierarchy_relative{};
    std::optional<QString> deleted_at{};
    std::int64_t size = 0;
    QString extension{};
    QString file_type{};
    QString quality{};
    std::int64_t probability = 0;
    std::int64_t health_score = 0;
    std::int64_t integrity_score = 0;
    QString status{};
    std::optional<std::int64_t> offset{};
    std::optional<std::int64_t> length{};

    bool operator==(const RecoveryCandidate&) const = default;
};

// Result of a recovery discovery scan.
struct RecoveryScanResult {
    QString scan_id{};
    QString mode{};
    std::filesystem::path source{};
    std::vector<RecoveryCandidate> candidates{};
    std::int64_t scanned_bytes = 0;
    double duration_seconds = 0.0;

    bool operator==(const RecoveryScanResult&) const = default;
};

// Result of a restore.
struct RecoveryOperationResult {
    QString operation_serial{};
    QString source_drive{};
    std::filesystem::path destination{};
    QString method{};
    std::int64_t recovered_files = 0;
    std::int64_t recovered_folders = 0;
    std::int64_t failed_files = 0;
    std::int64_t skipped_files = 0;
    std::int64_t bytes_recovered = 0;
    double duration_seconds = 0.0;

    bool operator==(const RecoveryOperationResult&) const = default;
};

// One row of the recovery activity list: a restore or a journal checkpoint.
struct RecoveryActivityRow {
    QString time{};
    QString serial{};
    QString title{};
    QString state{};

    bool operator==(const RecoveryActivityRow&) const = default;
};

// What a verification of the recovery journal found.
struct RecoveryJournalCounts {
    std::int64_t verified = 0;
    std::int64_t needs_attention = 0;

    bool operator==(const RecoveryJournalCounts&) const = default;
};

} // namespace tsvo
