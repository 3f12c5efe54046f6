/*
 * Derives three read-only views from plan records: the JSON texts of a template, the contents of
 * the explorer for one stage, and the dashboard figures. It reads no database or disk itself;
 * links and asset figures are handed in by the caller. Progress rests on free-text stage statuses,
 * which two helpers sort into complete and active, with anything else counted as waiting.
 */
#include "services/workflow/plan_views.hpp"

#include <set>

#include "services/workflow/workflow_rows.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::workflow {

namespace {

// Object keys are written in the order they were added, so the field order in node_json is the
// order in the template text.
const JsonWriteOptions OWN_ORDER{.sort_keys = false};

// Starting from an explicit array makes an empty list come out as [] instead of null.
nlohmann::ordered_json array_of(const QStringList& values)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& value : values) {
        list.push_back(value.toStdString());
    }
    return list;
}

// The profile id is left out, so the snapshot is not tied to the plan it came from. The node id is
// kept because the edges beside it refer to stages by that id. A stage without a folder link gets
// null.
nlohmann::ordered_json node_json(const WorkflowNode& node)
{
    return {
        {"node_id", node.node_id.toStdString()},
        {"name", node.name.toStdString()},
        {"node_type", node.node_type.toStdString()},
        {"status", node.status.toStdString()},
        {"notes", node.notes.toStdString()},
        {"checklist", array_of(node.checklist)},
        {"reports", array_of(node.reports)},
        {"folder_link", node.folder_link ? nlohmann::ordered_json(node.folder_link->toStdString()) : nullptr},
        {"assigned_files", array_of(node.assigned_files)},
        {"assigned_users", array_of(node.assigned_users)},
        {"estimated_minutes", node.estimated_minutes},
        {"position_x", node.position_x},
        {"position_y", node.position_y},
        {"sort_order", node.sort_order},
        {"branch_name", node.branch_name.toStdString()},
        {"knowledge", node.knowledge.value()},
        {"custom", node.custom},
    };
}

// The whole text must match once lowercased: "In Progress" counts as active, while "in progress
// today" does not.
bool is_active_status(const QString& status)
{
    const QString folded = status.toLower();
    return folded == QLatin1String("in progress") || folded == QLatin1String("active")
           || folded == QLatin1String("running");
}

// Raising the divisor to at least 1 makes 0 of 0 come out as 0 rather than dividing by zero.
// Halves go to the even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
std::int64_t percent(std::int64_t part, std::int64_t whole)
{
    return round_half_even_to_int(100.0 * static_cast<double>(part) / static_cast<double>(std::max<std::int64_t>(1, whole)));
}

// Keeps the first occurrence in its place. The comparison is case-sensitive, so paths that differ
// in case are both listed.
void append_unique(QStringList& list, const QString& value)
{
    if (!list.contains(value)) {
        list.append(value);
    }
}

} // namespace

// The whole text must match, so "Not ready" is not complete.
bool is_complete_status(const QString& status)
{
    const QString folded = status.toLower();
    return folded == QLatin1String("ready") || folded == QLatin1String("approved")
           || folded == QLatin1String("complete") || folded == QLatin1String("completed");
}

TemplateSnapshot template_snapshot(const WorkflowProfile& profile)
{
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    // Created as an object so that a plan without folder links is written as {} and not null.
    nlohmann::ordered_json blueprint = nlohmann::ordered_json::object();
    for (const auto& node : profile.nodes) {
        nodes.push_back(node_json(node));
        if (node.folder_link && !node.folder_link->isEmpty()) {
            blueprint[node.name.toStdString()] = node.folder_link->toStdString();
        }
    }
    nlohmann::ordered_json edges = nlohmann::ordered_json::array();
    for (const auto& edge : profile.edges) {
        edges.push_back({{"edge_id", edge.edge_id.toStdString()},
                         {"source_node_id", edge.source_node_id.toStdString()},
                         {"target_node_id", edge.target_node_id.toStdString()},
                         {"edge_type", edge.edge_type.toStdString()}});
    }
    return TemplateSnapshot{
        .workflow_json = write_json(nlohmann::ordered_json{{"nodes", nodes}, {"edges", edges}}, OWN_ORDER),
        .folder_blueprint_json = write_json(blueprint, OWN_ORDER),
        .storage_strategy_json = write_json(profile.storage_strategy.value(), OWN_ORDER),
        .backup_strategy_json = write_json(profile.backup_strategy.value(), OWN_ORDER),
        .qc_pipeline_json = write_json(array_of(profile.qc_pipeline), OWN_ORDER),
        .delivery_pipeline_json = write_json(array_of(profile.delivery_pipeline), OWN_ORDER),
    };
}

// The stage's own entries are added before the links, so when a link repeats one of them the
// stage's entry keeps its earlier place.
WorkflowExplorerSelection explorer_view(const WorkflowNode& node, const std::vector<NodeLink>& links)
{
    WorkflowExplorerSelection selection{.node = node, .notes = node.notes};
    if (node.folder_link && !node.folder_link->isEmpty()) {
        append_unique(selection.folders, *node.folder_link);
    }
    for (const QString& file : node.assigned_files) {
        append_unique(selection.files, file);
    }
    for (const QString& report : node.reports) {
        append_unique(selection.reports, report);
    }
    // A link of any other kind is passed over without an error.
    for (const auto& [kind, path] : links) {
        if (kind == QLatin1String("folder")) {
            append_unique(selection.folders, path);
        } else if (kind == QLatin1String("file")) {
            append_unique(selection.files, path);
        } else if (kind == QLatin1String("report")) {
            append_unique(selection.reports, path);
        }
    }
    return selection;
}

ProductionDashboard dashboard_of(const WorkflowProfile& profile, std::int64_t folder_health,
                                 std::int64_t missing_assets)
{
    ProductionDashboard dashboard{.folder_health = folder_health, .missing_assets = missing_assets};
    std::int64_t complete = 0;
    std::int64_t qc_nodes = 0;
    std::int64_t qc_complete = 0;
    std::int64_t delivery_nodes = 0;
    // Starts true and is cleared by the first unfinished Delivery, so it means nothing until at
    // least one Delivery has been counted.
    bool every_delivery_complete = true;
    std::optional<QString> archive;
    for (const auto& node : profile.nodes) {
        const bool done = is_complete_status(node.status);
        complete += done;
        // Stages of one branch share a key, so the last one in plan order decides what is shown. A
        // main line with a complete Editorial followed by a Delivery not yet started reads
        // "Waiting".
        dashboard.department_status.insert_or_assign(
            node.branch_name, done ? QStringLiteral("Complete")
                                   : (is_active_status(node.status) ? QStringLiteral("Active")
                                                                    : QStringLiteral("Waiting")));
        if (node.node_type == QLatin1String("QC")) {
            ++qc_nodes;
            qc_complete += done;
        }
        if (node.node_type == QLatin1String("Delivery")) {
            ++delivery_nodes;
            every_delivery_complete = every_delivery_complete && done;
        }
        // The first Archive stage wins, and its status is passed on as written, not reduced to the
        // three words used above.
        if (node.node_type == QLatin1String("Archive") && !archive) {
            archive = node.status;
        }
    }
    // Counts all stages alike, regardless of their estimated minutes; a plan without stages gives
    // 0.
    dashboard.workflow_percent = percent(complete, static_cast<std::int64_t>(profile.nodes.size()));
    dashboard.qc_percent = qc_nodes == 0 ? 0 : percent(qc_complete, qc_nodes);
    // The count is needed because the flag is still true for a plan with no Delivery stage, which
    // must not be reported as ready.
    dashboard.delivery_ready = delivery_nodes > 0 && every_delivery_complete;
    dashboard.archive_status = archive.value_or(QStringLiteral("Not configured"));
    return dashboard;
}

} // namespace tsvo::workflow
