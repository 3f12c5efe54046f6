/*
 * Builds a complete plan in memory from a preset, without saving it. Stages are made first, each
 * with its id, checklist and canvas position, and the edges are then derived from the finished
 * stages, because an edge stores the ids of the two stages it joins. Editorial and QC decide the
 * shape: branches are placed beside the main row when Editorial is present, but are wired as
 * branches only when both are.
 */
#include "services/workflow/plan_generator.hpp"

#include <QUuid>

#include "core/production/workflow_stages.hpp"

namespace tsvo::workflow {

namespace {

// This order sets the branches' top-to-bottom placement and the order of their edges, whatever
// order the preset lists them in.
const QStringList BRANCH_TYPES = {"VFX", "DI", "Audio"};


// The result points into the given vector, so it is valid only while that vector is neither
// changed nor destroyed.
const WorkflowNode* first_of_type(const std::vector<WorkflowNode>& nodes, const QString& type)
{
    for (const auto& node : nodes) {
        if (node.node_type == type) {
            return &node;
        }
    }
    return nullptr;
}

std::vector<WorkflowNode> generate_nodes(const QStringList& types, const QString& profile_id)
{
    // This is -1 when the preset has no Editorial. The branch list then stays empty and VFX, DI
    // and Audio are laid out on the main row like other stages.
    const qsizetype editorial = types.indexOf(QStringLiteral("Editorial"));
    QStringList branches;
    if (editorial >= 0) {
        for (const QString& branch : BRANCH_TYPES) {
            if (types.contains(branch)) {
                branches.append(branch);
            }
        }
    }
    std::vector<WorkflowNode> nodes;
    double running_x = 80.0;
    for (qsizetype index = 0; index < types.size(); ++index) {
        const QString& type = types[index];
        const JsonObject knowledge = node_knowledge(type);
        const QString link = node_folder_link(type);
        // The sort order counts from 1 over all types, branches included, so it repeats the
        // preset's order.
        WorkflowNode node{
            .node_id = new_workflow_id(),
            .profile_id = profile_id,
            .name = type,
            .node_type = type,
            .checklist = checklist_of(knowledge),
            .folder_link = link.isEmpty() ? std::nullopt : std::optional<QString>(link),
            .estimated_minutes = 60,
            .sort_order = index + 1,
            .knowledge = knowledge,
        };
        // Rows are numbered over the branches present. With Editorial at index 1, branches get x =
        // 80 + 220 * 2 = 520, and y = 70, 220 and 370; if DI is absent, Audio moves up to 220.
        if (const qsizetype branch = branches.indexOf(type); branch >= 0) {
            node.branch_name = type;
            node.position_x = 80.0 + 220.0 * static_cast<double>(editorial + 1);
            node.position_y = 70.0 + 150.0 * static_cast<double>(branch);
        } else {
            node.position_x = running_x;
            node.position_y = 190.0;
            running_x += 220.0;
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Production, Editorial, VFX, Audio, QC, Delivery gives "Sequence" edges Production to Editorial
// and QC to Delivery, "Parallel" edges from Editorial to VFX and Audio, and "Merge" edges from
// both to QC.
std::vector<WorkflowEdge> generate_edges(const std::vector<WorkflowNode>& nodes, const QString& profile_id)
{
    const WorkflowNode* editorial = first_of_type(nodes, QStringLiteral("Editorial"));
    const WorkflowNode* qc = first_of_type(nodes, QStringLiteral("QC"));
    std::vector<const WorkflowNode*> branches;
    std::vector<const WorkflowNode*> main_line;
    for (const auto& node : nodes) {
        // Without both ends there is nothing to fork from or merge into, so the branch types stay
        // in the main line and are chained in sequence.
        if (editorial && qc && BRANCH_TYPES.contains(node.node_type)) {
            continue;
        }
        main_line.push_back(&node);
    }
    if (editorial && qc) {
        for (const QString& type : BRANCH_TYPES) {
            for (const auto& node : nodes) {
                if (node.node_type == type) {
                    branches.push_back(&node);
                }
            }
        }
    }
    std::vector<WorkflowEdge> edges;
    const auto add = [&](const WorkflowNode& from, const WorkflowNode& to, const char* type) {
        edges.push_back({new_workflow_id(), profile_id, from.node_id, to.node_id, QString::fromLatin1(type)});
    };
    for (std::size_t index = 1; index < main_line.size(); ++index) {
        const WorkflowNode& from = *main_line[index - 1];
        const WorkflowNode& to = *main_line[index];
        // With no branches the direct edge must stay, as it would be the link between the two
        // stages.
        if (!branches.empty() && from.node_type == QLatin1String("Editorial") && to.node_type == QLatin1String("QC")) {
            continue;
        }
        add(from, to, "Sequence");
    }
    for (const WorkflowNode* branch : branches) {
        add(*editorial, *branch, "Parallel");
        add(*branch, *qc, "Merge");
    }
    return edges;
}

} // namespace

// A missing or non-array "checklist" gives an empty list. An item that is not a string is kept as
// its JSON text, so the number 3 becomes "3".
QStringList checklist_of(const JsonObject& knowledge)
{
    QStringList checklist;
    if (const auto* items = knowledge.find("checklist"); items && items->is_array()) {
        for (const auto& item : *items) {
            checklist.append(QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump()));
        }
    }
    return checklist;
}

QString new_workflow_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

WorkflowProfile generate_plan(const ProductionPreset& preset)
{
    // Made before the profile because the stages and edges are stamped with the same id.
    const QString profile_id = new_workflow_id();
    WorkflowProfile profile{
        .profile_id = profile_id,
        .preset_id = preset.preset_id,
        .preset_name = preset.name,
        .nodes = generate_nodes(preset.node_types, profile_id),
        .storage_strategy = preset.storage_strategy,
        .backup_strategy = preset.backup_strategy,
        .qc_pipeline = preset.qc_pipeline,
        .delivery_pipeline = preset.delivery_pipeline,
    };
    profile.edges = generate_edges(profile.nodes, profile_id);
    return profile;
}

} // namespace tsvo::workflow
