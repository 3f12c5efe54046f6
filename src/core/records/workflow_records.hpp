/*
 * Value types for production workflows, from ready-made presets to a project's own graph, its
 * validation and its progress figures. A WorkflowProfile owns its nodes and edges by value, while
 * edges name their end points by node id, so the vectors can be copied or reordered without
 * breaking links. Nodes and edges also repeat the id of their profile. Nothing here checks that
 * ids match or are unique; code that edits a graph has to keep them consistent.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_object.hpp"
#include "core/ordered_map.hpp"

namespace tsvo {

// A ready-made production workflow.
struct ProductionPreset {
    QString preset_id{};
    QString name{};
    QStringList node_types{};
    DepartmentMap departments{};
    JsonObject storage_strategy{};
    JsonObject backup_strategy{};
    QStringList qc_pipeline{};
    QStringList delivery_pipeline{};

    bool operator==(const ProductionPreset&) const = default;
};

// One stage of a project's workflow graph.
struct WorkflowNode {
    QString node_id{};
    QString profile_id{};
    QString name{};
    QString node_type{};
    // A new stage starts as "Waiting" unless the code that builds it says otherwise.
    QString status = QStringLiteral("Waiting");
    QString notes{};
    QStringList checklist{};
    QStringList reports{};
    // No value means that no folder is linked, as opposed to a link that holds an empty path.
    std::optional<QString> folder_link{};
    QStringList assigned_files{};
    QStringList assigned_users{};
    std::int64_t estimated_minutes = 0;
    double position_x = 0.0;
    double position_y = 0.0;
    std::int64_t sort_order = 0;
    // Stages that name no branch share the "Main" branch.
    QString branch_name = QStringLiteral("Main");
    JsonObject knowledge{};
    bool custom = false;

    bool operator==(const WorkflowNode&) const = default;
};

// A dependency between two stages.
struct WorkflowEdge {
    QString edge_id{};
    QString profile_id{};
    QString source_node_id{};
    // Removing or renumbering a node means updating the edges that hold its id here or in
    // source_node_id, since no pointer ties them together.
    QString target_node_id{};
    QString edge_type = QStringLiteral("Sequence");

    bool operator==(const WorkflowEdge&) const = default;
};

// A project's workflow graph.
struct WorkflowProfile {
    QString profile_id{};
    QString preset_id{};
    QString preset_name{};
    // Order in this vector counts for equality: the same nodes listed differently make two
    // profiles unequal, even when each sort_order is the same.
    std::vector<WorkflowNode> nodes{};
    std::vector<WorkflowEdge> edges{};
    JsonObject storage_strategy{};
    JsonObject backup_strategy{};
    QStringList qc_pipeline{};
    QStringList delivery_pipeline{};

    bool operator==(const WorkflowProfile&) const = default;
};

// One finding of workflow validation.
struct WorkflowValidationIssue {
    QString severity{};
    QString code{};
    QString message{};
    // Set only when a finding comes with a node type to propose.
    std::optional<QString> suggested_node_type{};

    bool operator==(const WorkflowValidationIssue&) const = default;
};

// The outcome of validating a workflow graph.
struct WorkflowValidation {
    // Starts false, so an empty issue list alone does not mean that a graph has passed.
    bool valid = false;
    std::vector<WorkflowValidationIssue> issues{};

    bool operator==(const WorkflowValidation&) const = default;
};

// What the library explorer shows for a selected stage.
struct WorkflowExplorerSelection {
    // A full copy of the stage; later changes to the profile do not reach it.
    WorkflowNode node{};
    QStringList folders{};
    QStringList files{};
    QStringList reports{};
    QString notes{};

    bool operator==(const WorkflowExplorerSelection&) const = default;
};

// Workflow progress figures.
struct ProductionDashboard {
    std::int64_t workflow_percent = 0;
    OrderedMap<QString> department_status{};
    std::int64_t folder_health = 0;
    std::int64_t missing_assets = 0;
    std::int64_t qc_percent = 0;
    bool delivery_ready = false;
    QString archive_status{};

    bool operator==(const ProductionDashboard&) const = default;
};

} // namespace tsvo
