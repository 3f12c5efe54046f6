#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <QString>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {
class ByteMeter;
}

namespace tsvo::health {

struct AssetPassResult {
    std::int64_t processed = 0;
    std::int64_t missing = 0;
    // Distinct device ids of the missing assets, an empty one as "Unknown".
    std::int64_t missing_devices = 0;
    std::int64_t changed = 0;
};

struct AssetPassOptions {
    // The project root with every link resolved.
    std::filesystem::path resolved_root{};
    // The asset count taken at the start: the progress total.
    std::int64_t total = 0;
    bool hash = true;
    std::function<void(std::int64_t current, std::int64_t total, const QString& relative_path)> progress{};
    // Runs before every asset; may throw to stop the pass.
    std::function<void()> checkpoint{};
    // Asked between the blocks of a digest; true stops the pass with
    // OperationCancelled(cancel_message).
    std::function<bool()> cancel{};
    const char* cancel_message = "";
    // Counts the bytes hashed, when given.
    ByteMeter* meter = nullptr;
};

// Compares every indexed asset with storage, in id order, reading the index
// in pages of 1000 rows, each in its own short connection.
AssetPassResult run_asset_pass(const db::ConnectionFactory& connect, const Project& project,
                               const AssetPassOptions& options);

} // namespace tsvo::health
