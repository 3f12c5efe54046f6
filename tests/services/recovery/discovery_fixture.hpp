/*
 * Shared set-up for tests that run recovery discovery over a folder or a disk image and then check
 * what was stored. A test writes its media under a temporary folder, starts a scan through the
 * service or straight through the engine, and reads the outcome back as plain text or counts from
 * the project's databases. The storage backend is a stub, held by the device service and by the
 * fixture alike, so a test can change its answers between scans.
 */
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/history_service.hpp"
#include "services/project_event_log.hpp"
#include "services/recovery/discovery_limits.hpp"
#include "services/recovery_service.hpp"
#include "services/serial_service.hpp"
#include "services/storage_device_service.hpp"
#include "support/project_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::testing {

// Device sizes as a test chooses them: a fixed size for every path, or a
// failure of the disk tool.
class ChosenSizeBackend : public StorageDeviceBackend {
public:
    std::vector<StorageDevice> devices() const override { return {}; }
    // A set failure is thrown before the path is recorded, so asked lists only the queries that
    // got a size.
    std::int64_t size_for_path(const std::filesystem::path& path) const override
    {
        if (size_failure) {
            throw FileVexoError(*size_failure);
        }
        asked.push_back(path);
        return size;
    }

    std::int64_t size = 0;
    std::optional<std::string> size_failure;
    // Mutable because the query is const; the paths stay in call order, so back() is the latest
    // one.
    mutable std::vector<std::filesystem::path> asked;
};

// A sparse file of `size` bytes with chosen bytes at chosen offsets.
inline void write_image(const std::filesystem::path& path, std::uint64_t size,
                        const std::vector<std::pair<std::uint64_t, std::string>>& parts)
{
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Growing the file without writing leaves holes that read as zeros, so the gaps between parts
    // hold no bytes a test did not choose.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    for (const auto& [offset, bytes] : parts) {
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
}

// Most significant byte first: be32(2048) gives 00 00 08 00.
inline std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Least significant byte first: le32(1000) gives E8 03 00 00.
inline std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A project, a separate folder for the media a scan reads, and the engine.
class DiscoveryFixture : public ProjectFixture {
protected:
    RecoveryScanResult discover(const std::filesystem::path& source, const QString& mode,
                                const std::optional<RecoveryFilter>& filter = {},
                                const RecoveryCallbacks& callbacks = {})
    {
        return service.discover(project, source, mode, filter, callbacks);
    }

    // The engine's discovery with the carver's limits or source opener chosen.
    RecoveryScanResult discover_with(const std::filesystem::path& source, const QString& mode,
                                     const CarveLimits& limits, const recovery::SourceOpener& open = {})
    {
        // A named local, so the callbacks outlive the whole run; being empty, they never ask for a
        // cancel.
        const RecoveryCallbacks callbacks;
        return recovery::run_discovery_with(recovery::RecoveryRun{connect(), *history, *events, *devices, callbacks},
                                            project, source, mode, std::nullopt, limits, open);
    }

    // Every scan row: status|scanned_bytes|candidate_count|error.
    std::string scans() const
    {
        // Rows come in the order the scans were inserted, each ended by a newline, and a NULL
        // error reads as an empty field. A finished scan looks like "completed|20971520|6|"; with
        // no scan at all the text is empty.
        return text("recovery.db",
                    "SELECT status, scanned_bytes, candidate_count, COALESCE(error, '') FROM recovery_scans "
                    "ORDER BY rowid");
    }

    // Counts over all scans in the project, so a zero also rules out rows left by earlier scans in
    // the same test.
    std::int64_t stored_candidate_count() const
    {
        return scalar("recovery.db", "SELECT COUNT(*) FROM recovery_candidates");
    }

    // The newest event with this message, if any.
    std::optional<ProjectEvent> event(const QString& message) const
    {
        // Looks only through what a request for 100 recent events returns; a message older than
        // that counts as absent.
        for (const ProjectEvent& e : events->recent(project, 100)) {
            if (e.message == message) {
                return e;
            }
        }
        return std::nullopt;
    }

    TempDir media;
    // Members are built in declaration order and later ones take earlier ones: backend before
    // devices, serials before history, and the service last. Reordering them would pass on
    // pointers that are not yet constructed.
    std::shared_ptr<ChosenSizeBackend> backend = std::make_shared<ChosenSizeBackend>();
    std::shared_ptr<const StorageDeviceService> devices = std::make_shared<StorageDeviceService>(backend);
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    RecoveryService service{connect(), history, events, devices};
};

// The candidates by a chosen key, for comparing sets found in any order.
template <typename Key>
std::vector<std::string> sorted_by(const std::vector<RecoveryCandidate>& candidates, Key&& key)
{
    // Duplicates are kept, so comparing the result also checks how often a key occurs.
    std::vector<std::string> keys;
    for (const RecoveryCandidate& c : candidates) {
        keys.push_back(key(c));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

inline std::vector<std::string> hierarchies(const std::vector<RecoveryCandidate>& candidates)
{
    return sorted_by(candidates, [](const RecoveryCandidate& c) { return c.hierarchy_relative.toStdString(); });
}

} // namespace tsvo::testing
