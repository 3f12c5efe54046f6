/*
 * Collects the findings on a plan without changing it. Edges are first split into those that join
 * two stages of the plan and those with an end missing. The cycle check and the input and output
 * checks use the first group alone, so a dangling edge is reported but does not count as a
 * connection. Issues keep the order in which the checks add them, and their severity decides
 * whether the plan is valid.
 */
#include "services/workflow/plan_validation.hpp"

#include <deque>
#include <map>
#include <set>

namespace tsvo::workflow {

namespace {

// The last loop of validate_plan compares severities with this constant, so an issue blocks the
// plan only when it is added with it.
const QString ERROR = QStringLiteral("Error");
const QString WARNING = QStringLiteral("Warning");

bool has_type(const WorkflowProfile& profile, const QString& type)
{
    for (const auto& node : profile.nodes) {
        if (node.node_type == type) {
            return true;
        }
    }
    return false;
}

// A topological count over the edges whose two ends are stages of the plan.
bool has_cycle(const WorkflowProfile& profile, const std::vector<const WorkflowEdge*>& edges)
{
    // Stages without edges need an entry too, since the final comparison is against the size of
    // this map.
    std::map<QString, int> incoming;
    for (const auto& node : profile.nodes) {
        incoming[node.node_id] = 0;
    }
    // The edges must already be limited to known stages: indexing the map with an unknown id would
    // add an entry and distort the count.
    for (const WorkflowEdge* edge : edges) {
        ++incoming[edge->target_node_id];
    }
    std::deque<QString> ready;
    for (const auto& [id, count] : incoming) {
        if (count == 0) {
            ready.push_back(id);
        }
    }
    std::size_t visited = 0;
    while (!ready.empty()) {
        const QString id = ready.front();
        ready.pop_front();
        ++visited;
        for (const WorkflowEdge* edge : edges) {
            // A stage becomes ready when its last incoming edge is used up. Two edges between the
            // same stages are counted twice and lowered twice, so they do not look like a cycle.
            if (edge->source_node_id == id && --incoming[edge->target_node_id] == 0) {
                ready.push_back(edge->target_node_id);
            }
        }
    }
    // Stages on a cycle, or fed by one, never reach zero. For A to B, B to C and C to B, B starts
    // at 2 and drops to 1 after A, so 1 of 3 stages is visited. An edge from a stage to itself
    // also counts as a cycle.
    return visited != incoming.size();
}

} // namespace

WorkflowValidation validate_plan(const WorkflowProfile& profile)
{
    std::vector<WorkflowValidationIssue> issues;
    if (!has_type(profile, "Delivery")) {
        issues.push_back({ERROR, "missing-delivery", "A production workflow must include a Delivery stage.",
                          QStringLiteral("Delivery")});
    }
    // These presets skip the recommendations below, but still need a Delivery stage and still go
    // through the edge checks.
    static const std::set<QString> exempt = {"vfx-only", "audio-only", "color-only", "podcast"};
    if (!exempt.contains(profile.preset_id)) {
        const struct {
            const char* type;
            const char* message;
        } recommended[] = {
            {"Editorial", "Editorial is recommended for picture-based production."},
            {"QC", "QC is recommended before delivery."},
            {"Audio", "Audio review is recommended before final delivery."},
            {"DI", "Color/DI review is recommended for picture delivery."},
        };
        for (const auto& stage : recommended) {
            const QString type = QString::fromLatin1(stage.type);
            if (!has_type(profile, type)) {
                // The issue code comes from the type in lower case, so QC gives "missing-qc".
                issues.push_back({WARNING, "missing-" + type.toLower(), stage.message, type});
            }
        }
    }

    // Serves both as the set of known stage ids and as the source of names for messages.
    std::map<QString, QString> names;
    for (const auto& node : profile.nodes) {
        names[node.node_id] = node.name;
    }
    std::vector<const WorkflowEdge*> connecting;
    std::vector<const WorkflowEdge*> dangling;
    for (const auto& edge : profile.edges) {
        const bool whole = names.contains(edge.source_node_id) && names.contains(edge.target_node_id);
        (whole ? connecting : dangling).push_back(&edge);
    }
    // Adds a single issue however many cycles there are, as the count does not tell which stages
    // form them.
    if (has_cycle(profile, connecting)) {
        issues.push_back({ERROR, "cycle", "Workflow contains a circular dependency. Disconnect one of the cycle edges.",
                          std::nullopt});
    }
    // An end that is not in the plan has no name to show, so its raw id appears in the message.
    const auto name_or_id = [&](const QString& id) { return names.contains(id) ? names.at(id) : id; };
    for (const WorkflowEdge* edge : dangling) {
        issues.push_back({ERROR, "dangling-edge",
                          "A workflow dependency refers to a stage that is not in this plan: "
                              + name_or_id(edge->source_node_id) + QStringLiteral(" \u2192 ")
                              + name_or_id(edge->target_node_id) + ". Disconnect it.",
                          std::nullopt});
    }

    // Built from the connecting edges, so a stage whose sole incoming edge is dangling is also
    // warned about its missing input.
    std::set<QString> with_input;
    std::set<QString> with_output;
    for (const WorkflowEdge* edge : connecting) {
        with_output.insert(edge->source_node_id);
        with_input.insert(edge->target_node_id);
    }
    for (const auto& node : profile.nodes) {
        // Production may start the chain and Archive or Delivery may end it, so those ends are
        // left out of the warnings.
        if (node.node_type != QLatin1String("Production") && !with_input.contains(node.node_id)) {
            issues.push_back({WARNING, "disconnected-input", node.name + " has no incoming dependency.", std::nullopt});
        }
        if (node.node_type != QLatin1String("Archive") && node.node_type != QLatin1String("Delivery")
            && !with_output.contains(node.node_id)) {
            issues.push_back({WARNING, "disconnected-output", node.name + " does not feed another stage.",
                              std::nullopt});
        }
    }
    // Warnings leave the plan valid; a single error is enough to make it invalid.
    bool valid = true;
    for (const auto& issue : issues) {
        valid = valid && issue.severity != ERROR;
    }
    return {valid, std::move(issues)};
}

} // namespace tsvo::workflow
