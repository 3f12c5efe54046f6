#pragma once

#include <cstdint>
#include <filesystem>

#include <QString>
#include <QStringList>

namespace tsvo {

// What the operator asks of a clone.
struct CloneOptions {
    QString mode = QStringLiteral("copy");
    QStringList verification_methods = {
        QStringLiteral("checksum"),
        QStringLiteral("timestamp"),
        QStringLiteral("size"),
        QStringLiteral("binary"),
    };
    // Project-relative selection; empty means everything.
    QStringList selected_paths{};
    // The operator approved deleting destination files absent from the source.
    bool delete_extraneous = false;

    bool operator==(const CloneOptions&) const = default;
};

// Result of a clone.
struct CloneReport {
    QString operation_serial{};
    QString mode{};
    std::filesystem::path destination{};
    std::int64_t total_files = 0;
    std::int64_t copied_files = 0;
    std::int64_t skipped_files = 0;
    std::int64_t failed_files = 0;
    std::int64_t verified_files = 0;
    std::int64_t bytes_copied = 0;
    double duration_seconds = 0.0;
    double transfer_bytes_per_second = 0.0;

    bool operator==(const CloneReport&) const = default;
};

} // namespace tsvo
