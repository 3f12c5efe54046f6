/*
 * Converts plan records to database rows and back. Lists and maps are written as JSON text by
 * list_text and map_text and read back through list_of and map_of, which throw rather than return
 * partial data. Stage rows are read by column position, so the shared column list, the reader and
 * the insert must agree on one order. No function here starts a transaction: a caller that
 * replaces a plan through several calls has to group them if they must succeed or fail together.
 * The caller also supplies the time, so one save can share a single timestamp.
 */
#include "services/workflow/workflow_rows.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "utilities/json_writer.hpp"

namespace tsvo::workflow {

namespace {

// Sorted keys make equal maps give the same text, whatever order their keys were added in.
const JsonWriteOptions SORTED{.sort_keys = true};

// Being noreturn, it lets parsed end in its catch block without returning a value.
[[noreturn]] void damaged(const char* table, const char* column, const QString& id)
{
    throw FileVexoError(std::string("Damaged workflow data: ") + table + "." + column + " of " + id.toStdString()
                        + " does not hold what it should.");
}

// Text that is not JSON at all, including an empty string, is reported as damage here. The callers
// still have to check the kind of value, since a bare number or null parses without error.
nlohmann::ordered_json parsed(const db::Value& value, const char* table, const char* column, const QString& id)
{
    try {
        return nlohmann::ordered_json::parse(value.as_string());
    } catch (const nlohmann::json::exception&) {
        damaged(table, column, id);
    }
}

// One item of the wrong kind rejects the whole list: ["a", 3] throws instead of giving ["a"], so a
// later save cannot silently drop the damaged entry.
QStringList list_of(const db::Value& value, const char* table, const char* column, const QString& id)
{
    const nlohmann::ordered_json json = parsed(value, table, column, id);
    if (!json.is_array()) {
        damaged(table, column, id);
    }
    QStringList list;
    for (const auto& item : json) {
        if (!item.is_string()) {
            damaged(table, column, id);
        }
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

// An array or null is valid JSON but is refused here, so the returned map is known to have been
// built from an object.
JsonObject map_of(const db::Value& value, const char* table, const char* column, const QString& id)
{
    nlohmann::ordered_json json = parsed(value, table, column, id);
    if (!json.is_object()) {
        damaged(table, column, id);
    }
    return JsonObject(std::move(json));
}

// The positions count from 0: node_id is 0, folder_link is 8 and custom is 17. A new column means
// changing the indexes in node_from and the placeholders and values in insert_node. The update in
// rewrite_node spells out its own columns and must be extended separately.
constexpr const char* NODE_COLUMNS =
    "node_id, profile_id, name, node_type, status, notes, checklist_json, reports_json, folder_link, "
    "assigned_files_json, assigned_users_json, estimated_minutes, position_x, position_y, sort_order, branch_name, "
    "knowledge_json, custom";

// The id is read first because it names the row in any damage error from the JSON columns.
WorkflowNode node_from(const db::Row& row)
{
    const QString id = row[0].as_text();
    const auto text = [&](std::size_t column) { return row[column].as_text(); };
    // A null and an empty folder link both become "no link", so callers see one form of absence.
    const std::optional<QString> link = row[8].as_optional_text();
    return WorkflowNode{
        .node_id = id,
        .profile_id = text(1),
        .name = text(2),
        .node_type = text(3),
        .status = text(4),
        .notes = text(5),
        .checklist = list_of(row[6], "workflow_nodes", "checklist_json", id),
        .reports = list_of(row[7], "workflow_nodes", "reports_json", id),
        .folder_link = link && !link->isEmpty() ? link : std::nullopt,
        .assigned_files = list_of(row[9], "workflow_nodes", "assigned_files_json", id),
        .assigned_users = list_of(row[10], "workflow_nodes", "assigned_users_json", id),
        .estimated_minutes = row[11].as_int(),
        .position_x = row[12].as_double(),
        .position_y = row[13].as_double(),
        .sort_order = row[14].as_int(),
        .branch_name = text(15),
        .knowledge = map_of(row[16], "workflow_nodes", "knowledge_json", id),
        .custom = row[17].as_int() != 0,
    };
}

// Only a truly empty name is replaced; a name made of spaces is kept.
QString main_when_empty(const QString& branch)
{
    return branch.isEmpty() ? QStringLiteral("Main") : branch;
}

} // namespace

// An empty list is written as [], which list_of accepts when the row is read back; null would be
// refused as damage.
std::string list_text(const QStringList& values)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& value : values) {
        list.push_back(value.toStdString());
    }
    return write_json(list, SORTED);
}

std::string map_text(const JsonObject& values)
{
    return write_json(values.value(), SORTED);
}

std::optional<WorkflowProfile> read_current_plan(db::Connection& c)
{
    // The profile id settles ties between plans updated at the same moment, so repeated reads pick
    // the same one.
    const auto row = c.query_one(
        "SELECT profile_id, preset_id, preset_name, storage_strategy_json, backup_strategy_json, qc_pipeline_json, "
        "delivery_pipeline_json FROM workflow_profiles ORDER BY updated_at DESC, profile_id LIMIT 1");
    if (!row) {
        return std::nullopt;
    }
    // Names the profile in damage errors and selects its stages and edges below.
    const QString id = (*row)[0].as_text();
    WorkflowProfile profile{
        .profile_id = id,
        .preset_id = (*row)[1].as_text(),
        .preset_name = (*row)[2].as_text(),
        .storage_strategy = map_of((*row)[3], "workflow_profiles", "storage_strategy_json", id),
        .backup_strategy = map_of((*row)[4], "workflow_profiles", "backup_strategy_json", id),
        .qc_pipeline = list_of((*row)[5], "workflow_profiles", "qc_pipeline_json", id),
        .delivery_pipeline = list_of((*row)[6], "workflow_profiles", "delivery_pipeline_json", id),
    };
    // Stages may share a sort order, since rewrite_node accepts any value from 0 up; the node id
    // then keeps their order steady between reads.
    for (const auto& node : c.query(std::string("SELECT ") + NODE_COLUMNS
                                        + " FROM workflow_nodes WHERE profile_id = ? ORDER BY sort_order, node_id",
                                    {id})) {
        profile.nodes.push_back(node_from(node));
    }
    // Edges saved with the same timestamp are ordered by edge id, so the result does not vary from
    // one read to the next.
    for (const auto& edge : c.query("SELECT edge_id, profile_id, source_node_id, target_node_id, edge_type "
                                    "FROM workflow_edges WHERE profile_id = ? ORDER BY created_at, edge_id",
                                    {id})) {
        profile.edges.push_back(WorkflowEdge{edge[0].as_text(), edge[1].as_text(), edge[2].as_text(),
                                             edge[3].as_text(), edge[4].as_text()});
    }
    return profile;
}

// An empty result means that no row has the id. A row with a damaged JSON column throws instead,
// so the two cases stay apart.
std::optional<WorkflowNode> read_node(db::Connection& c, const QString& node_id)
{
    const auto row = c.query_one(std::string("SELECT ") + NODE_COLUMNS + " FROM workflow_nodes WHERE node_id = ?",
                                 {node_id});
    return row ? std::optional<WorkflowNode>(node_from(*row)) : std::nullopt;
}

// Writes the profile row alone. The stages and edges held in the profile need their own
// insert_node and insert_edge calls.
void insert_profile(db::Connection& c, const WorkflowProfile& profile, const QString& now)
{
    c.execute("INSERT INTO workflow_profiles(profile_id, preset_id, preset_name, storage_strategy_json, "
              "backup_strategy_json, qc_pipeline_json, delivery_pipeline_json, created_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {profile.profile_id, profile.preset_id, profile.preset_name, map_text(profile.storage_strategy),
               map_text(profile.backup_strategy), list_text(profile.qc_pipeline), list_text(profile.delivery_pipeline),
               now, now});
}

// The 18 shared columns plus the two times make 20 placeholders. Values are stored as given: the
// trimming, lower limits and "Main" default of rewrite_node are not applied, so an empty branch
// name stays empty.
void insert_node(db::Connection& c, const WorkflowNode& node, const QString& now)
{
    c.execute(std::string("INSERT INTO workflow_nodes(") + NODE_COLUMNS
                  + ", created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {node.node_id, node.profile_id, node.name, node.node_type, node.status, node.notes,
               list_text(node.checklist), list_text(node.reports), node.folder_link, list_text(node.assigned_files),
               list_text(node.assigned_users), node.estimated_minutes, node.position_x, node.position_y,
               node.sort_order, node.branch_name, map_text(node.knowledge), std::int64_t{node.custom ? 1 : 0}, now, now});
}

// Edges carry no update time; their creation time is what read_current_plan sorts them by.
void insert_edge(db::Connection& c, const WorkflowEdge& edge, const QString& now)
{
    c.execute("INSERT INTO workflow_edges(edge_id, profile_id, source_node_id, target_node_id, edge_type, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              {edge.edge_id, edge.profile_id, edge.source_node_id, edge.target_node_id, edge.edge_type, now});
}

// The profile id and creation time are not in the update, so a stage cannot be moved to another
// plan this way. The cleaned values go to the database but not into the caller's record: " QC " is
// stored as "QC" and -5 minutes as 0, while the given node stays as it was, so read it again to
// see what was saved.
bool rewrite_node(db::Connection& c, const WorkflowNode& node, const QString& now)
{
    c.execute("UPDATE workflow_nodes SET name = ?, node_type = ?, status = ?, notes = ?, checklist_json = ?, "
              "reports_json = ?, folder_link = ?, assigned_files_json = ?, assigned_users_json = ?, "
              "estimated_minutes = ?, position_x = ?, position_y = ?, sort_order = ?, branch_name = ?, "
              "knowledge_json = ?, custom = ?, updated_at = ? WHERE node_id = ?",
              {node.name.trimmed(), node.node_type.trimmed(), node.status, node.notes, list_text(node.checklist),
               list_text(node.reports), node.folder_link, list_text(node.assigned_files),
               list_text(node.assigned_users), std::max<std::int64_t>(0, node.estimated_minutes), node.position_x,
               node.position_y, std::max<std::int64_t>(0, node.sort_order), main_when_empty(node.branch_name),
               map_text(node.knowledge), std::int64_t{node.custom ? 1 : 0}, now, node.node_id});
    // Must directly follow the update, as it reports on the latest statement. SQLite counts a
    // matched row even when its values stay the same, so saving an unchanged stage still returns
    // true.
    return c.changes() > 0;
}

// Because the plan updated last is the current one, this can also change which plan
// read_current_plan returns. An unknown id changes nothing and raises no error.
void touch_profile(db::Connection& c, const QString& profile_id, const QString& now)
{
    c.execute("UPDATE workflow_profiles SET updated_at = ? WHERE profile_id = ?", {now, profile_id});
}

// Edges hold stage ids and stages hold a profile id, so rows that refer to others go before the
// rows they refer to. The reverse order could fail where foreign keys are enforced.
void delete_every_plan(db::Connection& c)
{
    c.execute("DELETE FROM workflow_node_links");
    c.execute("DELETE FROM workflow_edges");
    c.execute("DELETE FROM workflow_nodes");
    c.execute("DELETE FROM workflow_profiles");
}

} // namespace tsvo::workflow
