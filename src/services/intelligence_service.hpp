#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "core/records/asset_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/asset_classifier.hpp"
#include "services/project_event_log.hpp"

namespace tsvo {

// Called once per newly analysed asset: its number among the present
// assets (from 1), their total and its relative path.
using AnalysisProgress =
    std::function<void(std::int64_t index, std::int64_t total, const QString& relative_path)>;

// Receives each stored result of a project analysis.
using AnalysisSink = std::function<void(const AssetIntelligence& result)>;
// True once the operator has cancelled.
using AnalysisCancel = std::function<bool()>;

// What the asset intelligence module expects of its engine.
class IntelligenceContract {
public:
    virtual ~IntelligenceContract() = default;

    virtual Classification classify(const std::filesystem::path& path) const = 0;
    virtual AssetIntelligence analyze_path(const std::filesystem::path& path,
                                           const std::optional<QString>& relative_path = std::nullopt) const = 0;
    virtual std::vector<AssetIntelligence> analyze_project(const Project& project,
                                                           const AnalysisProgress& progress = {}) const = 0;
    virtual std::vector<AssetIntelligence> list(const Project& project, std::int64_t limit = 2000) const = 0;
};

// Recognises what kind of production asset a file is, with the evidence
// for it and a few header facts, and keeps the results of the project's
// indexed assets in asset.db. Holds no state; any thread may call it.
class IntelligenceService : public IntelligenceContract {
public:
    IntelligenceService(db::ConnectionFactory connect, std::shared_ptr<const ProjectEventLog> events);

    // Category, confidence and evidence from the path's text alone.
    Classification classify(const std::filesystem::path& path) const override;

    // Analyses one file: the path is made absolute with links followed, its
    // status read, classified and probed. relative_path defaults to that
    // absolute path. Stores nothing. A file whose status cannot be read
    // throws OsError.
    AssetIntelligence analyze_path(const std::filesystem::path& path,
                                   const std::optional<QString>& relative_path = std::nullopt) const override;

    // Analyses every present asset whose size or modification time differs
    // from its stored result (or that has none), skipping files that vanished
    // or cannot be read, stores the results in one transaction and records
    // an event. Returns the new results. A database error or stored metadata
    // that is not JSON aborts the run with nothing stored.
    std::vector<AssetIntelligence> analyze_project(const Project& project,
                                                   const AnalysisProgress& progress = {}) const override;

    // The same analysis without keeping the results: each goes to
    // `each_result` (when given) as its batch is set aside. Reads the
    // present assets a chunk at a time and sets the results aside in a
    // temporary table of its own connection, so memory stays flat whatever
    // the project's size and asset.db stays free for other writers while
    // files are probed; the results are stored in one transaction at the
    // end. Checks `should_cancel` before each file it analyses; a cancel
    // throws OperationCancelled and stores nothing. Returns how many were
    // analysed.
    virtual std::int64_t analyze_changed_assets(const Project& project, const AnalysisSink& each_result = {},
                                                const AnalysisCancel& should_cancel = {},
                                                const AnalysisProgress& progress = {}) const;

    // Stored results, highest confidence first, then by path; limit clamped
    // to 1..10000.
    std::vector<AssetIntelligence> list(const Project& project, std::int64_t limit = 2000) const override;

private:
    // analyze_path for a path already absolute with its links resolved.
    AssetIntelligence analyze_resolved(const std::filesystem::path& file,
                                       const std::optional<QString>& relative_path) const;

    db::ConnectionFactory connect_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
