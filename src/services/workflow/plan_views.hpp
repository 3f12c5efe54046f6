#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/records/workflow_records.hpp"

namespace tsvo::workflow {

// What a saved template holds of a plan.
struct TemplateSnapshot {
    std::string workflow_json;          // {"nodes": [...], "edges": [...]}
    std::string folder_blueprint_json;  // stage name -> folder link, the later stage winning
    std::string storage_strategy_json;
    std::string backup_strategy_json;
    std::string qc_pipeline_json;
    std::string delivery_pipeline_json;
};
TemplateSnapshot template_snapshot(const WorkflowProfile& profile);

// One row of workflow_node_links: its kind and relative path.
using NodeLink = std::pair<QString, QString>;

// What the explorer shows of a stage: its folder link and "folder" links,
// its assigned files and "file" links, its reports and "report" links,
// each without repeats (links given ordered by kind, then path).
WorkflowExplorerSelection explorer_view(const WorkflowNode& node, const std::vector<NodeLink>& links);

// The production figures of a plan; folder_health and missing_assets come
// from the asset index.
ProductionDashboard dashboard_of(const WorkflowProfile& profile, std::int64_t folder_health,
                                 std::int64_t missing_assets);

// Whether a status counts as complete ("ready", "approved", "complete",
// "completed", in any case).
bool is_complete_status(const QString& status);

} // namespace tsvo::workflow
