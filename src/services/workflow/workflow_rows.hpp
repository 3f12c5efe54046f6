#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "core/records/workflow_records.hpp"
#include "database/sqlite_connection.hpp"

namespace tsvo::workflow {

// How plans are kept in project.db: one row per profile, stage and edge,
// lists and maps as JSON text. A JSON column that does not hold what it
// should (a damaged database) throws FileVexoError naming the table, the
// column and the row's id; nothing is rewritten.

// The current plan (the profile updated last) with its stages and edges in
// plan order, read with the caller's connection; nothing when there is none.
std::optional<WorkflowProfile> read_current_plan(db::Connection& c);

// One stage by id, in any profile.
std::optional<WorkflowNode> read_node(db::Connection& c, const QString& node_id);

// Inserts rows; `now` is both creation and update time.
void insert_profile(db::Connection& c, const WorkflowProfile& profile, const QString& now);
void insert_node(db::Connection& c, const WorkflowNode& node, const QString& now);
void insert_edge(db::Connection& c, const WorkflowEdge& edge, const QString& now);

// Rewrites a stage by id (name and type trimmed, minutes and sort order at
// least 0, "Main" for an empty branch); false when no row has that id.
bool rewrite_node(db::Connection& c, const WorkflowNode& node, const QString& now);

// Moves the profile's update time to now.
void touch_profile(db::Connection& c, const QString& profile_id, const QString& now);

// Removes every plan row: links, edges, stages, profiles.
void delete_every_plan(db::Connection& c);

// The text of a list column and of a map column (keys sorted).
std::string list_text(const QStringList& values);
std::string map_text(const JsonObject& values);

} // namespace tsvo::workflow
