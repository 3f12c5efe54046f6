/*
 * Keeps one production plan of stages and edges per project in project.db, and builds stage edits,
 * saved templates, rule checks and dashboard figures on it. Operations that need a plan first call
 * bootstrap, which generates one where none is stored. Those that go back to project.db afterwards
 * open a new transaction and read the plan again, because another process may have replaced it in
 * between. Writes that depend on what they read start with begin_immediate, so that reading and
 * writing form one step. Events are written after the database call has returned, and only for
 * generated plans and added stages.
 */
#include "services/workflow_service.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/production/presets.hpp"
#include "core/production/workflow_stages.hpp"
#include "services/workflow/plan_generator.hpp"
#include "services/workflow/plan_validation.hpp"
#include "services/workflow/plan_views.hpp"
#include "services/workflow/workflow_rows.hpp"
#include "utilities/rounding.hpp"
#include "utilities/time.hpp"

namespace tsvo {

using namespace workflow;

namespace {

constexpr const char* PROJECT_DB = "project.db";
const QString MODULE = QStringLiteral("Workflow Vexo");
// Same id as the default argument of bootstrap in the header, so a plan generated as a fallback in
// add_node or save_template comes from the same preset. Change them together.
const QString DEFAULT_PRESET = QStringLiteral("feature-film");

// Returns the exception instead of throwing it, so the throw stays visible at the call site.
WorkflowNodeNotFound node_not_found(const QString& node_id)
{
    return WorkflowNodeNotFound("Workflow node not found: " + node_id.toStdString());
}

// Linear search by id. The pointer refers into the passed profile, so that profile must stay alive
// and its node list unchanged while the pointer is in use; nullptr means the id is not in this
// plan.
const WorkflowNode* find_node(const WorkflowProfile& profile, const QString& node_id)
{
    for (const auto& node : profile.nodes) {
        if (node.node_id == node_id) {
            return &node;
        }
    }
    return nullptr;
}

// The sort order a new stage takes: never one a stage of the plan holds.
std::int64_t next_sort_order(const WorkflowProfile& profile)
{
    // Starting from the stage count covers an empty plan, which gives 1. Stages ordered 0, 1, 2
    // give 4, and stages ordered 1, 2, 7 give 8; gaps left by deleted stages are not filled.
    std::int64_t highest = static_cast<std::int64_t>(profile.nodes.size());
    for (const auto& node : profile.nodes) {
        highest = std::max(highest, node.sort_order);
    }
    return highest + 1;
}


} // namespace

WorkflowVexoService::WorkflowVexoService(db::ConnectionFactory connect, std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), events_(std::move(events))
{
}

void WorkflowVexoService::write_event(const Project& project, const QString& message, const JsonObject& context) const
{
    if (events_) {
        events_->write(project, QStringLiteral("INFO"), MODULE, message, context);
    }
}

std::vector<ProductionPreset> WorkflowVexoService::presets() const
{
    return all_presets();
}

QStringList WorkflowVexoService::node_types() const
{
    return workflow_node_types();
}

WorkflowProfile WorkflowVexoService::generate_in(db::Connection& c, const QString& preset) const
{
    // Built before the old rows are deleted, so an exception raised while building leaves the
    // stored plan untouched.
    const WorkflowProfile plan = generate_plan(production_preset(preset));
    const QString now = utc_now();
    // Clearing the old plans first is what keeps a single plan in the database. The profile is
    // then written before its stages, and the stages before the edges that name them.
    delete_every_plan(c);
    insert_profile(c, plan, now);
    for (const auto& node : plan.nodes) {
        insert_node(c, node, now);
    }
    for (const auto& edge : plan.edges) {
        insert_edge(c, edge, now);
    }
    // The upsert keeps one workflow_preset row, which follows the latest generated plan.
    c.execute("INSERT INTO metadata(key, value) VALUES ('workflow_preset', ?) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {plan.preset_id});
    // Dereferenced without a test because the profile was inserted just above in the same
    // transaction.
    return *read_current_plan(c);
}

// Called once the generating transaction is over, so a generation that threw leaves no event. The
// counts come from the plan as read back from the database.
void WorkflowVexoService::report_generated(const Project& project, const WorkflowProfile& profile) const
{
    write_event(project, QStringLiteral("Workflow Vexo preset generated"),
                JsonObject{{"preset", profile.preset_name.toStdString()},
                           {"nodes", static_cast<std::int64_t>(profile.nodes.size())},
                           {"edges", static_cast<std::int64_t>(profile.edges.size())}});
}

// Returns the stored plan whatever its preset is; the preset argument matters only when a plan has
// to be generated. Calling it again is therefore harmless to edits, unlike apply_preset.
WorkflowProfile WorkflowVexoService::bootstrap(const Project& project, const QString& preset) const
{
    // The common case ends here without taking the write lock.
    if (auto plan = load(project)) {
        return *plan;
    }
    // Generated only under the write lock, and only if no other process
    // generated one meanwhile.
    bool generated = false;
    const WorkflowProfile plan = connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        if (auto existing = read_current_plan(c)) {
            return *existing;
        }
        generated = true;
        return generate_in(c, preset);
    });
    if (generated) {
        report_generated(project, plan);
    }
    return plan;
}

// Replaces the plan unconditionally: the stages and edges edited so far are deleted and the
// preset's own are written in their place.
WorkflowProfile WorkflowVexoService::apply_preset(const Project& project, const QString& preset) const
{
    const WorkflowProfile plan = connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        return generate_in(c, preset);
    });
    report_generated(project, plan);
    return plan;
}

std::optional<WorkflowProfile> WorkflowVexoService::load(const Project& project) const
{
    // The plan is put together from several tables. A plain BEGIN makes these reads see one state
    // of the database without taking the write lock. An empty result means no plan is stored, and
    // nothing is generated here.
    return connect_.connect(project, PROJECT_DB, [](db::Connection& c) {
        c.execute_script("BEGIN");
        return read_current_plan(c);
    });
}

WorkflowNode WorkflowVexoService::add_node(const Project& project, const QString& node_type,
                                           const std::optional<QString>& name,
                                           const std::optional<std::pair<double, double>>& position,
                                           const QString& branch_name) const
{
    // Checked before any database work, so a blank type does not cause a plan to be generated.
    const QString type = node_type.trimmed();
    if (type.isEmpty()) {
        throw std::invalid_argument("Choose a valid node type or enter a custom node name.");
    }
    bootstrap(project);
    JsonObject knowledge = node_knowledge(node_type);
    // A type without knowledge of its own gets a neutral purpose and an empty checklist, so custom
    // stages carry the same two keys.
    if (knowledge.empty()) {
        knowledge = JsonObject{{"purpose", "Custom production workflow stage."},
                               {"checklist", nlohmann::ordered_json::array()}};
    }
    const QString branch = branch_name.trimmed();
    bool generated = false;
    WorkflowProfile regenerated;
    const WorkflowNode node = connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        std::optional<WorkflowProfile> plan = read_current_plan(c);
        // The plan bootstrap saw may be gone by the time the lock is held. It is then generated
        // inside this same transaction, and the flag carries that out so the event can be written
        // afterwards.
        if (!plan) {
            regenerated = generate_in(c, DEFAULT_PRESET);
            generated = true;
            plan = regenerated;
        }
        const auto count = static_cast<double>(plan->nodes.size());
        // Without a given position the stage goes to the right of a row at 210 units per stage:
        // with three stages in the plan, x is 120 + 630 = 750 and y is 180.
        const auto [x, y] = position.value_or(std::pair{120.0 + 210.0 * count, 180.0});
        // The profile id and the sort order come from the plan read under the lock, so two
        // processes adding stages at the same time take different numbers.
        WorkflowNode added{
            .node_id = new_workflow_id(),
            .profile_id = plan->profile_id,
            .name = name.value_or(node_type).trimmed(),
            .node_type = type,
            .checklist = checklist_of(knowledge),
            .estimated_minutes = 60,
            .position_x = x,
            .position_y = y,
            .sort_order = next_sort_order(*plan),
            .branch_name = branch.isEmpty() ? QStringLiteral("Main") : branch,
            .knowledge = knowledge,
            .custom = !workflow_node_types().contains(node_type),
        };
        const QString now = utc_now();
        insert_node(c, added, now);
        touch_profile(c, added.profile_id, now);
        return added;
    });
    // The generation is reported before the addition, in the order the two happened.
    if (generated) {
        report_generated(project, regenerated);
    }
    write_event(project, QStringLiteral("Workflow node added"),
                JsonObject{{"node", node.name.toStdString()}, {"type", node.node_type.toStdString()}});
    return node;
}

// Rewrites a stage that must already exist; bootstrap is not called, and an unknown id throws from
// inside the transaction. The caller's own stage is handed back, not a fresh read.
WorkflowNode WorkflowVexoService::update_node(const Project& project, const WorkflowNode& node) const
{
    connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        const QString now = utc_now();
        if (!rewrite_node(c, node, now)) {
            throw node_not_found(node.node_id);
        }
        touch_profile(c, node.profile_id, now);
    });
    return node;
}

// Writes only the position and the timestamp, so a move does not overwrite other fields of the
// stage. An id that no longer exists is ignored, where update_node would throw.
void WorkflowVexoService::move_node(const Project& project, const QString& node_id, double x, double y) const
{
    connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        const std::optional<WorkflowNode> node = read_node(c, node_id);
        if (!node) {
            return;
        }
        const QString now = utc_now();
        c.execute("UPDATE workflow_nodes SET position_x = ?, position_y = ?, updated_at = ? WHERE node_id = ?",
                  {x, y, now, node_id});
        touch_profile(c, node->profile_id, now);
    });
}

// The copy keeps the type, checklist, branch and knowledge of its source but none of its edges or
// links. It is offset so that it does not cover the source: a stage at (120, 180) gives a copy at
// (154, 214).
WorkflowNode WorkflowVexoService::duplicate_node(const Project& project, const QString& node_id) const
{
    bootstrap(project);
    return connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        const std::optional<WorkflowProfile> plan = read_current_plan(c);
        // Points into the plan, which therefore has to stay in scope until the copy is made. A
        // missing plan and an unknown id end in the same exception.
        const WorkflowNode* source = plan ? find_node(*plan, node_id) : nullptr;
        if (!source) {
            throw node_not_found(node_id);
        }
        WorkflowNode copy = *source;
        copy.node_id = new_workflow_id();
        copy.name = source->name + QStringLiteral(" Copy");
        copy.position_x += 34.0;
        copy.position_y += 34.0;
        copy.sort_order = next_sort_order(*plan);
        copy.custom = true;
        const QString now = utc_now();
        insert_node(c, copy, now);
        touch_profile(c, copy.profile_id, now);
        return copy;
    });
}

void WorkflowVexoService::delete_node(const Project& project, const QString& node_id) const
{
    connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        // Read for its profile id, which is needed after the row is gone. A stage that is already
        // deleted counts as done.
        const std::optional<WorkflowNode> node = read_node(c, node_id);
        if (!node) {
            return;
        }
        // Links and edges go before the stage they name. Edges are removed in both directions and
        // neighbours are not joined up: deleting Grade from Edit to Grade to Master leaves Edit
        // and Master unconnected.
        c.execute("DELETE FROM workflow_node_links WHERE node_id = ?", {node_id});
        c.execute("DELETE FROM workflow_edges WHERE source_node_id = ? OR target_node_id = ?", {node_id, node_id});
        c.execute("DELETE FROM workflow_nodes WHERE node_id = ?", {node_id});
        touch_profile(c, node->profile_id, utc_now());
    });
}

// Edges are directed, so Edit to Grade and Grade to Edit are two different edges. Only a stage
// joined to itself is refused here; longer loops are not looked for.
WorkflowEdge WorkflowVexoService::connect(const Project& project, const QString& source_node_id,
                                         const QString& target_node_id, const QString& edge_type) const
{
    if (source_node_id == target_node_id) {
        throw std::invalid_argument("A workflow node cannot connect to itself.");
    }
    bootstrap(project);
    return connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        const std::optional<WorkflowProfile> plan = read_current_plan(c);
        if (!plan || !find_node(*plan, source_node_id) || !find_node(*plan, target_node_id)) {
            throw WorkflowNodeNotFound("Both workflow nodes must exist before they can be connected.");
        }
        const WorkflowEdge edge{new_workflow_id(), plan->profile_id, source_node_id, target_node_id, edge_type};
        const QString now = utc_now();
        // The edge type is not part of the comparison. A pair already joined in this direction
        // gets no second row, and the stored edge keeps its type.
        if (!c.query_one("SELECT 1 FROM workflow_edges WHERE profile_id = ? AND source_node_id = ? "
                         "AND target_node_id = ?",
                         {edge.profile_id, source_node_id, target_node_id})) {
            insert_edge(c, edge, now);
        }
        touch_profile(c, edge.profile_id, now);
        return edge;
    });
}

void WorkflowVexoService::disconnect(const Project& project, const QString& source_node_id,
                                     const QString& target_node_id) const
{
    connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        // Matches by direction and by the two ids, whatever the edge type. No match deletes
        // nothing and is not an error.
        c.execute("DELETE FROM workflow_edges WHERE source_node_id = ? AND target_node_id = ?",
                  {source_node_id, target_node_id});
    });
}

// Can write to the database despite its purpose, since bootstrap generates a plan when the project
// has none.
WorkflowValidation WorkflowVexoService::validate(const Project& project) const
{
    return validate_plan(bootstrap(project));
}

// Stores a snapshot of the plan as it stands under the lock, so later edits to the plan do not
// alter the template. Each call adds a row under a new id, and the name is not compared with saved
// ones here.
QString WorkflowVexoService::save_template(const Project& project, const QString& name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        throw std::invalid_argument("Template name cannot be empty.");
    }
    bootstrap(project);
    const QString template_id = new_workflow_id();
    connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        c.begin_immediate();
        const std::optional<WorkflowProfile> plan = read_current_plan(c);
        // Covers a plan that vanished after bootstrap; the snapshot then describes the default
        // preset's plan.
        const WorkflowProfile profile = plan ? *plan : generate_in(c, DEFAULT_PRESET);
        const TemplateSnapshot snapshot = template_snapshot(profile);
        const QString now = utc_now();
        c.execute("INSERT INTO workflow_templates(template_id, name, preset_id, workflow_json, folder_blueprint_json, "
                  "storage_strategy_json, backup_strategy_json, qc_pipeline_json, delivery_pipeline_json, built_in, "
                  "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
                  {template_id, trimmed, profile.preset_id, snapshot.workflow_json, snapshot.folder_blueprint_json,
                   snapshot.storage_strategy_json, snapshot.backup_strategy_json, snapshot.qc_pipeline_json,
                   snapshot.delivery_pipeline_json, now, now});
    });
    return template_id;
}

std::vector<WorkflowTemplateEntry> WorkflowVexoService::templates(const Project& project) const
{
    return connect_.connect(project, PROJECT_DB, [](db::Connection& c) {
        std::vector<WorkflowTemplateEntry> entries;
        for (const auto& row : c.query("SELECT template_id, name, preset_id FROM workflow_templates ORDER BY name")) {
            entries.push_back({row[0].as_text(), row[1].as_text(), row[2].as_text()});
        }
        return entries;
    });
}

WorkflowExplorerSelection WorkflowVexoService::explorer_selection(const Project& project, const QString& node_id) const
{
    bootstrap(project);
    return connect_.connect(project, PROJECT_DB, [&](db::Connection& c) {
        // Keeps the plan and the links in one state, so a stage found in the plan is not shown
        // with links from after a later change.
        c.execute_script("BEGIN");
        const std::optional<WorkflowProfile> plan = read_current_plan(c);
        const WorkflowNode* node = plan ? find_node(*plan, node_id) : nullptr;
        if (!node) {
            throw node_not_found(node_id);
        }
        std::vector<NodeLink> links;
        for (const auto& row : c.query("SELECT link_kind, relative_path FROM workflow_node_links WHERE node_id = ? "
                                       "ORDER BY link_kind, relative_path",
                                       {node_id})) {
            links.emplace_back(row[0].as_text(), row[1].as_text());
        }
        return explorer_view(*node, links);
    });
}

ProductionDashboard WorkflowVexoService::dashboard(const Project& project) const
{
    const WorkflowProfile plan = bootstrap(project);
    // The plan comes from project.db and these two figures from asset.db, so they are read over
    // separate connections and not as one snapshot.
    const auto [health, missing] = connect_.connect(project, "asset.db", [](db::Connection& c) {
        const auto average = c.query_one("SELECT avg(health_percent) FROM folder_vexo");
        // The average over an empty table is NULL, which counts as full health, 100. Halves round
        // to the even number: 82.5 gives 82 and 83.5 gives 84.
        const std::int64_t folder_health =
            !average || (*average)[0].is_null() ? 100 : round_half_even_to_int((*average)[0].as_double());
        // A count returns one row even for an empty table, so the result can be dereferenced
        // directly.
        const std::int64_t missing_assets = (*c.query_one("SELECT count(*) FROM assets WHERE is_present = 0"))[0].as_int();
        return std::pair{folder_health, missing_assets};
    });
    return dashboard_of(plan, health, missing);
}

} // namespace tsvo
