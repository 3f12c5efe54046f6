#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "core/records/placement_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/smart_assign/assignment_rules.hpp"

namespace tsvo {

// What the Smart Assign module expects of its engine.
class SmartAssignContract {
public:
    virtual ~SmartAssignContract() = default;

    virtual std::vector<AssignProposal> preview(const Project& project,
                                                const std::vector<std::filesystem::path>& sources,
                                                const QString& collection_mode = smart_assign::DEFAULT_COLLECTION_MODE,
                                                const QString& relink_mode = smart_assign::DEFAULT_RELINK_MODE,
                                                const std::vector<std::filesystem::path>& discovery_roots = {}) const = 0;
    virtual QString apply(const Project& project, const std::vector<AssignProposal>& proposals) const = 0;
};

// What a caller may follow and stop of a running application; absent by
// default.
struct AssignCallbacks {
    // Before each file: its number (from 1), the total, the file and its size.
    std::function<void(std::size_t number, std::size_t total, const std::filesystem::path& file,
                       std::uint64_t bytes)>
        progress;
    // Asked between files; true stops and rolls back what was placed.
    std::function<bool()> cancel;
};

// Sorts incoming files into the project's department folders, preview
// first: a preview proposes for every selected file (and, for an editing
// project file, for the media it refers to) an action and a destination
// and changes no file; an application carries out exactly the previewed
// copies and moves, verified, never replacing anything, and puts back
// what it did when a step fails. Holds no state between calls.
class SmartAssignService : public SmartAssignContract {
public:
    SmartAssignService(db::ConnectionFactory connect, std::shared_ptr<const IntelligenceContract> intelligence,
                       std::shared_ptr<const HistoryService> history, std::shared_ptr<const ProjectEventLog> events);

    // The proposals for the sources (files and folders anywhere), in the
    // order made; stores them (and the analyses of any project files) in
    // asset.db and records an event. Discovery roots, where referenced
    // media is looked for, default to the sources. A file that vanishes or
    // cannot be read before it is analysed stops the preview with the
    // system's error and nothing stored.
    std::vector<AssignProposal> preview(const Project& project, const std::vector<std::filesystem::path>& sources,
                                        const QString& collection_mode = smart_assign::DEFAULT_COLLECTION_MODE,
                                        const QString& relink_mode = smart_assign::DEFAULT_RELINK_MODE,
                                        const std::vector<std::filesystem::path>& discovery_roots = {}) const override;

    // Carries out the copies and moves of a preview under the project
    // operation lock, as one history operation; returns its serial.
    QString apply(const Project& project, const std::vector<AssignProposal>& proposals) const override
    {
        return apply(project, proposals, AssignCallbacks{});
    }
    QString apply(const Project& project, const std::vector<AssignProposal>& proposals,
                  const AssignCallbacks& callbacks) const;

private:
    db::ConnectionFactory connect_;
    std::shared_ptr<const IntelligenceContract> intelligence_;
    std::shared_ptr<const HistoryService> history_;
    std::shared_ptr<const ProjectEventLog> events_;
};

} // namespace tsvo
