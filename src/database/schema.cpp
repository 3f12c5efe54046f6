/*
 * Defines the tables and indexes of the seven project databases and brings one open database up to
 * that definition. The path starts from a database name: schema_script turns it into SQL text,
 * initialize_schema runs that text, and ensure_column then adds the listed columns that an older
 * table lacks. The scripts use IF NOT EXISTS throughout, so the same path serves an empty file and
 * one that already holds data. No state is shared beyond constant tables, and the work stays in a
 * transaction that the caller has to commit.
 */
#include "database/schema.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "core/constants.hpp"

namespace tsvo::db {

namespace {

// The links between these tables are plain values without FOREIGN KEY clauses, so SQLite neither
// refuses a workflow_nodes row with an unknown profile_id nor removes nodes when their profile is
// deleted; code that writes here has to keep them in step. Edges are unique per direction: within
// one profile A to B can be stored once, while B to A is a separate row. The JSON defaults match
// the shape of each column, '{}' for an object and '[]' for a list, so a row inserted without them
// still parses.
constexpr std::string_view PROJECT_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS metadata (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS modules (
    name TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 1 CHECK(enabled IN (0, 1)),
    schema_version INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS project_profile (
    project_id TEXT PRIMARY KEY,
    project_type TEXT NOT NULL,
    creation_mode TEXT NOT NULL,
    template_name TEXT,
    preferences_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS departments (
    name TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 1 CHECK(enabled IN (0, 1)),
    sort_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS subdepartments (
    department TEXT NOT NULL,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1 CHECK(enabled IN (0, 1)),
    sort_order INTEGER NOT NULL,
    PRIMARY KEY(department, name)
);
CREATE TABLE IF NOT EXISTS project_folders (
    folder_id TEXT PRIMARY KEY,
    relative_path TEXT NOT NULL UNIQUE,
    department TEXT NOT NULL,
    subdepartment TEXT,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS project_templates (
    template_id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    project_type TEXT NOT NULL,
    structure_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workflow_profiles (
    profile_id TEXT PRIMARY KEY,
    preset_id TEXT NOT NULL,
    preset_name TEXT NOT NULL,
    storage_strategy_json TEXT NOT NULL DEFAULT '{}',
    backup_strategy_json TEXT NOT NULL DEFAULT '{}',
    qc_pipeline_json TEXT NOT NULL DEFAULT '[]',
    delivery_pipeline_json TEXT NOT NULL DEFAULT '[]',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workflow_nodes (
    node_id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL,
    name TEXT NOT NULL,
    node_type TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'Waiting',
    notes TEXT NOT NULL DEFAULT '',
    checklist_json TEXT NOT NULL DEFAULT '[]',
    reports_json TEXT NOT NULL DEFAULT '[]',
    folder_link TEXT,
    assigned_files_json TEXT NOT NULL DEFAULT '[]',
    assigned_users_json TEXT NOT NULL DEFAULT '[]',
    estimated_minutes INTEGER NOT NULL DEFAULT 0,
    position_x REAL NOT NULL DEFAULT 0,
    position_y REAL NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0,
    branch_name TEXT NOT NULL DEFAULT 'Main',
    knowledge_json TEXT NOT NULL DEFAULT '{}',
    custom INTEGER NOT NULL DEFAULT 0 CHECK(custom IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workflow_edges (
    edge_id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL,
    source_node_id TEXT NOT NULL,
    target_node_id TEXT NOT NULL,
    edge_type TEXT NOT NULL DEFAULT 'Sequence',
    created_at TEXT NOT NULL,
    UNIQUE(profile_id, source_node_id, target_node_id)
);
CREATE TABLE IF NOT EXISTS workflow_templates (
    template_id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    preset_id TEXT NOT NULL,
    workflow_json TEXT NOT NULL,
    folder_blueprint_json TEXT NOT NULL DEFAULT '{}',
    storage_strategy_json TEXT NOT NULL DEFAULT '{}',
    backup_strategy_json TEXT NOT NULL DEFAULT '{}',
    qc_pipeline_json TEXT NOT NULL DEFAULT '[]',
    delivery_pipeline_json TEXT NOT NULL DEFAULT '[]',
    built_in INTEGER NOT NULL DEFAULT 0 CHECK(built_in IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workflow_node_links (
    node_id TEXT NOT NULL,
    link_kind TEXT NOT NULL,
    relative_path TEXT NOT NULL,
    created_at TEXT NOT NULL,
    PRIMARY KEY(node_id, link_kind, relative_path)
);
CREATE INDEX IF NOT EXISTS idx_project_folders_department ON project_folders (department, subdepartment);
CREATE INDEX IF NOT EXISTS idx_workflow_nodes_profile ON workflow_nodes (profile_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_workflow_nodes_type ON workflow_nodes (node_type, status);
CREATE INDEX IF NOT EXISTS idx_workflow_edges_profile ON workflow_edges (profile_id, source_node_id, target_node_id);
)sql";

// The serial column of operations is the value the other tables carry as operation_serial, and
// tables in other database files carry that column too, where a foreign key could not reach
// because SQLite does not enforce them across files. UNIQUE(operation_serial, ordinal) lets
// ordinal 2 occur once under one serial and again under another. A timeline checkpoint is limited
// to one per operation. AUTOINCREMENT keeps the id of a deleted row from being handed out again,
// so ordering by id follows insertion. A column added to operations here reaches new files only,
// unless it is also listed in ENSURED_COLUMNS.
constexpr std::string_view HISTORY_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS operations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    serial TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL,
    status TEXT NOT NULL,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    summary TEXT NOT NULL DEFAULT '',
    reversible INTEGER NOT NULL DEFAULT 0 CHECK(reversible IN (0, 1)),
    undone_by TEXT,
    error_message TEXT,
    user_name TEXT NOT NULL DEFAULT '',
    machine_name TEXT NOT NULL DEFAULT '',
    reason TEXT NOT NULL DEFAULT '',
    affected_files INTEGER NOT NULL DEFAULT 0,
    duration_ms INTEGER,
    undo_of TEXT,
    redo_of TEXT
);
CREATE TABLE IF NOT EXISTS operation_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    operation_serial TEXT NOT NULL,
    ordinal INTEGER NOT NULL,
    source_rel TEXT NOT NULL,
    target_rel TEXT,
    size INTEGER,
    checksum TEXT,
    status TEXT NOT NULL,
    metadata_json TEXT NOT NULL DEFAULT '{}',
    UNIQUE(operation_serial, ordinal)
);
CREATE TABLE IF NOT EXISTS timeline_checkpoints (
    id TEXT PRIMARY KEY,
    operation_serial TEXT NOT NULL UNIQUE,
    created_at TEXT NOT NULL,
    label TEXT NOT NULL,
    scope TEXT NOT NULL DEFAULT 'project',
    manifest_json TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'available',
    restored_at TEXT
);
CREATE TABLE IF NOT EXISTS audit_trail (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    operation_serial TEXT NOT NULL,
    at TEXT NOT NULL,
    user_name TEXT NOT NULL,
    machine_name TEXT NOT NULL,
    action TEXT NOT NULL,
    location TEXT NOT NULL,
    method TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT,
    detail_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS clone_runs (
    operation_serial TEXT PRIMARY KEY,
    mode TEXT NOT NULL,
    source TEXT NOT NULL,
    destination TEXT NOT NULL,
    total_files INTEGER NOT NULL,
    copied_files INTEGER NOT NULL,
    skipped_files INTEGER NOT NULL,
    failed_files INTEGER NOT NULL,
    verified_files INTEGER NOT NULL,
    bytes_copied INTEGER NOT NULL,
    duration_seconds REAL NOT NULL,
    transfer_bytes_per_second REAL NOT NULL,
    report_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS folder_history (
    id TEXT PRIMARY KEY,
    relative_path TEXT NOT NULL,
    action TEXT NOT NULL,
    old_path TEXT,
    new_path TEXT,
    user_name TEXT NOT NULL DEFAULT '',
    at TEXT NOT NULL,
    operation_serial TEXT,
    detail_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS file_history (
    id TEXT PRIMARY KEY,
    relative_path TEXT NOT NULL,
    action TEXT NOT NULL,
    old_path TEXT,
    new_path TEXT,
    user_name TEXT NOT NULL DEFAULT '',
    at TEXT NOT NULL,
    operation_serial TEXT,
    detail_json TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX IF NOT EXISTS idx_operations_started ON operations (started_at DESC);
CREATE INDEX IF NOT EXISTS idx_operation_items_serial ON operation_items (operation_serial);
CREATE INDEX IF NOT EXISTS idx_timeline_created ON timeline_checkpoints (created_at DESC);
CREATE INDEX IF NOT EXISTS idx_audit_operation ON audit_trail (operation_serial, id);
CREATE INDEX IF NOT EXISTS idx_folder_history_path ON folder_history (relative_path, at DESC);
CREATE INDEX IF NOT EXISTS idx_file_history_path ON file_history (relative_path, at DESC);
)sql";

// UNIQUE(scope_key, serial_value) is what stops a number from being given out twice: a second row
// with value 7 in one scope fails, while 7 in another scope is accepted. The CHECKs refuse a
// negative counter or last_serial and a padding outside 1 to 12, so 0 and 13 both fail at the
// insert. The index sorts values downwards within a scope, which puts the highest allocated number
// first.
constexpr std::string_view SERIAL_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS counters (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL CHECK(value >= 0)
);
CREATE TABLE IF NOT EXISTS serial_profiles (
    scope_key TEXT PRIMARY KEY,
    project_name TEXT NOT NULL,
    department TEXT NOT NULL DEFAULT '',
    camera TEXT NOT NULL DEFAULT '',
    prefix TEXT NOT NULL,
    last_serial INTEGER NOT NULL DEFAULT 0 CHECK(last_serial >= 0),
    padding INTEGER NOT NULL DEFAULT 6 CHECK(padding BETWEEN 1 AND 12),
    separator TEXT NOT NULL DEFAULT '_',
    updated_at TEXT NOT NULL,
    user_name TEXT NOT NULL,
    machine_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS serial_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    scope_key TEXT NOT NULL,
    serial_value INTEGER NOT NULL,
    allocated_at TEXT NOT NULL,
    user_name TEXT NOT NULL,
    machine_name TEXT NOT NULL,
    operation_serial TEXT,
    UNIQUE(scope_key, serial_value)
);
CREATE INDEX IF NOT EXISTS idx_serial_allocated ON serial_allocations (scope_key, serial_value DESC);
)sql";

// Candidates point to a scan through scan_id, and items point to an operation through
// operation_serial and to a candidate through candidate_id, again by value only. An operation's
// scan_id may be NULL, so a join from operations to scans must allow for no match. The probability
// and score columns have no CHECK, which leaves their range to the writer. The candidates index
// begins with scan_id, so it helps a search by status or extension only when the scan is given as
// well.
constexpr std::string_view RECOVERY_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS checkpoints (
    id TEXT PRIMARY KEY,
    created_at TEXT NOT NULL,
    label TEXT NOT NULL,
    operation_serial TEXT,
    manifest_json TEXT NOT NULL,
    verified_at TEXT
);
CREATE TABLE IF NOT EXISTS recovery_scans (
    id TEXT PRIMARY KEY,
    mode TEXT NOT NULL,
    source TEXT NOT NULL,
    source_drive TEXT NOT NULL,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    status TEXT NOT NULL,
    scanned_bytes INTEGER NOT NULL DEFAULT 0,
    candidate_count INTEGER NOT NULL DEFAULT 0,
    filters_json TEXT NOT NULL DEFAULT '{}',
    error TEXT
);
CREATE TABLE IF NOT EXISTS recovery_candidates (
    id TEXT PRIMARY KEY,
    scan_id TEXT NOT NULL,
    mode TEXT NOT NULL,
    source_path TEXT NOT NULL,
    source_drive TEXT NOT NULL,
    original_name TEXT NOT NULL,
    recovered_name TEXT NOT NULL,
    original_folder TEXT NOT NULL,
    hierarchy_relative TEXT NOT NULL,
    deleted_at TEXT,
    size INTEGER NOT NULL DEFAULT 0,
    extension TEXT NOT NULL DEFAULT '',
    file_type TEXT NOT NULL DEFAULT 'Other',
    quality TEXT NOT NULL,
    probability INTEGER NOT NULL,
    health_score INTEGER NOT NULL,
    integrity_score INTEGER NOT NULL,
    status TEXT NOT NULL,
    byte_offset INTEGER,
    byte_length INTEGER
);
CREATE TABLE IF NOT EXISTS recovery_operations (
    operation_serial TEXT PRIMARY KEY,
    scan_id TEXT,
    source_drive TEXT NOT NULL,
    destination TEXT NOT NULL,
    method TEXT NOT NULL,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    duration_seconds REAL,
    recovered_files INTEGER NOT NULL DEFAULT 0,
    recovered_folders INTEGER NOT NULL DEFAULT 0,
    failed_files INTEGER NOT NULL DEFAULT 0,
    skipped_files INTEGER NOT NULL DEFAULT 0,
    bytes_recovered INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS recovery_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    operation_serial TEXT NOT NULL,
    candidate_id TEXT NOT NULL,
    source TEXT NOT NULL,
    destination TEXT,
    checksum TEXT,
    size INTEGER,
    status TEXT NOT NULL,
    error TEXT
);
CREATE INDEX IF NOT EXISTS idx_checkpoints_created ON checkpoints (created_at DESC);
CREATE INDEX IF NOT EXISTS idx_recovery_scans_started ON recovery_scans (started_at DESC);
CREATE INDEX IF NOT EXISTS idx_recovery_candidates_scan ON recovery_candidates (scan_id, status, extension, deleted_at);
CREATE INDEX IF NOT EXISTS idx_recovery_items_operation ON recovery_items (operation_serial, id);
)sql";

// A setting is identified by scope and key together, so the same key may hold different values in
// two scopes. In the same way remembered_choices holds one action for each pair of issue_type and
// path_pattern; storing a changed decision means replacing the row, since a plain second insert
// fails. A watch event may have a NULL watch_id and starts as 'pending' with no decision.
constexpr std::string_view SETTINGS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    scope TEXT NOT NULL,
    key TEXT NOT NULL,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY(scope, key)
);
CREATE TABLE IF NOT EXISTS watch_folders (
    id TEXT PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    enabled INTEGER NOT NULL DEFAULT 1 CHECK(enabled IN (0, 1)),
    automatic_fix INTEGER NOT NULL DEFAULT 0 CHECK(automatic_fix IN (0, 1)),
    created_at TEXT NOT NULL,
    last_checked_at TEXT
);
CREATE TABLE IF NOT EXISTS watch_events (
    id TEXT PRIMARY KEY,
    watch_id TEXT,
    detected_at TEXT NOT NULL,
    issue_type TEXT NOT NULL,
    relative_or_absolute_path TEXT NOT NULL,
    detail_json TEXT NOT NULL,
    state TEXT NOT NULL DEFAULT 'pending',
    decision TEXT
);
CREATE TABLE IF NOT EXISTS remembered_choices (
    issue_type TEXT NOT NULL,
    path_pattern TEXT NOT NULL,
    action TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY(issue_type, path_pattern)
);
CREATE TABLE IF NOT EXISTS rename_patterns (
    name TEXT PRIMARY KEY,
    pattern_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_watch_events_state ON watch_events (state, detected_at DESC);
)sql";

// The operation_sync table is also defined, with the same columns, in ASSET_SCHEMA. The two live
// in separate files and do not clash, but a change to one definition does not carry over to the
// other. Its primary key allows one row per operation, so a new state has to overwrite the old
// one.
constexpr std::string_view LOGS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at TEXT NOT NULL,
    level TEXT NOT NULL,
    logger TEXT NOT NULL,
    module TEXT NOT NULL,
    message TEXT NOT NULL,
    context_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS operation_sync (
    operation_serial TEXT PRIMARY KEY,
    updated_at TEXT NOT NULL,
    state TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS health_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    checked_at TEXT NOT NULL,
    trigger_name TEXT NOT NULL,
    project_score INTEGER NOT NULL,
    storage_score INTEGER NOT NULL,
    folder_score INTEGER NOT NULL,
    asset_score INTEGER NOT NULL,
    database_score INTEGER NOT NULL,
    detail_json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_events_at ON events (at DESC);
CREATE INDEX IF NOT EXISTS idx_events_level ON events (level, at DESC);
CREATE INDEX IF NOT EXISTS idx_health_runs_checked ON health_runs (checked_at DESC);
)sql";

// The relative_path of an asset is unique whether is_present is 0 or 1, so a file that comes back
// after being marked absent needs its old row updated; inserting a new one fails. Confidence is
// held to 0 to 100 in asset_intelligence only, and the other confidence columns take whatever is
// written. The key of asset_relationships lets one path belong to several groups; because that key
// leads with group_id, the separate index on relative_path serves the lookup from a path to its
// groups. In folder_index, file_count and total_bytes must keep the same declaration as in
// ENSURED_COLUMNS.
constexpr std::string_view ASSET_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    relative_path TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    extension TEXT NOT NULL,
    parent_path TEXT NOT NULL,
    size INTEGER NOT NULL CHECK(size >= 0),
    modified_ns INTEGER NOT NULL,
    created_ns INTEGER NOT NULL,
    device_id TEXT,
    file_id TEXT,
    content_sha256 TEXT,
    mime_type TEXT,
    is_present INTEGER NOT NULL DEFAULT 1 CHECK(is_present IN (0, 1)),
    first_seen_at TEXT NOT NULL,
    last_seen_at TEXT NOT NULL,
    scan_generation TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS scan_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    status TEXT NOT NULL,
    scanned_files INTEGER NOT NULL DEFAULT 0,
    scanned_folders INTEGER NOT NULL DEFAULT 0,
    total_bytes INTEGER NOT NULL DEFAULT 0,
    missing_files INTEGER NOT NULL DEFAULT 0,
    error TEXT
);
CREATE TABLE IF NOT EXISTS asset_intelligence (
    relative_path TEXT PRIMARY KEY,
    category TEXT NOT NULL,
    confidence REAL NOT NULL CHECK(confidence >= 0 AND confidence <= 100),
    metadata_json TEXT NOT NULL,
    analyzed_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS folder_index (
    relative_path TEXT PRIMARY KEY,
    directory_mtime_ns INTEGER NOT NULL,
    entry_signature TEXT NOT NULL,
    file_count INTEGER NOT NULL DEFAULT 0,
    total_bytes INTEGER NOT NULL DEFAULT 0,
    scanned_at TEXT NOT NULL,
    scan_generation TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS assign_previews (
    id TEXT PRIMARY KEY,
    created_at TEXT NOT NULL,
    source_path TEXT NOT NULL,
    destination_rel TEXT NOT NULL,
    category TEXT NOT NULL,
    confidence REAL NOT NULL,
    action TEXT NOT NULL,
    state TEXT NOT NULL DEFAULT 'preview'
);
CREATE TABLE IF NOT EXISTS smart_project_analyses (
    id TEXT PRIMARY KEY,
    created_at TEXT NOT NULL,
    project_file TEXT NOT NULL,
    parser TEXT NOT NULL,
    dependency_count INTEGER NOT NULL,
    online_count INTEGER NOT NULL,
    missing_count INTEGER NOT NULL,
    collection_mode TEXT NOT NULL,
    relink_mode TEXT NOT NULL,
    estimated_bytes INTEGER NOT NULL DEFAULT 0,
    warning_json TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE IF NOT EXISTS smart_dependencies (
    id TEXT PRIMARY KEY,
    analysis_id TEXT NOT NULL,
    project_file TEXT NOT NULL,
    reference TEXT NOT NULL,
    resolved_path TEXT,
    category TEXT NOT NULL,
    status TEXT NOT NULL,
    usage_context TEXT NOT NULL,
    parser TEXT NOT NULL,
    confidence REAL NOT NULL,
    metadata_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS smart_reports (
    id TEXT PRIMARY KEY,
    created_at TEXT NOT NULL,
    report_type TEXT NOT NULL,
    analysis_id TEXT,
    title TEXT NOT NULL,
    body_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS asset_relationships (
    group_id TEXT NOT NULL,
    relative_path TEXT NOT NULL,
    basis TEXT NOT NULL,
    confidence REAL NOT NULL DEFAULT 100,
    updated_at TEXT NOT NULL,
    PRIMARY KEY(group_id, relative_path)
);
CREATE TABLE IF NOT EXISTS operation_sync (
    operation_serial TEXT PRIMARY KEY,
    updated_at TEXT NOT NULL,
    state TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS library_favorites (
    relative_path TEXT PRIMARY KEY,
    added_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS folder_vexo (
    relative_path TEXT PRIMARY KEY,
    file_count INTEGER NOT NULL DEFAULT 0,
    folder_count INTEGER NOT NULL DEFAULT 0,
    total_bytes INTEGER NOT NULL DEFAULT 0,
    missing_files INTEGER NOT NULL DEFAULT 0,
    health_percent INTEGER NOT NULL DEFAULT 100,
    metadata_json TEXT NOT NULL DEFAULT '{}',
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_assets_parent ON assets (parent_path);
CREATE INDEX IF NOT EXISTS idx_assets_extension ON assets (extension);
CREATE INDEX IF NOT EXISTS idx_assets_present ON assets (is_present);
CREATE INDEX IF NOT EXISTS idx_assets_generation ON assets (scan_generation);
CREATE INDEX IF NOT EXISTS idx_asset_intelligence_category ON asset_intelligence (category, confidence DESC);
CREATE INDEX IF NOT EXISTS idx_assign_previews_state ON assign_previews (state, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_smart_project_analyses_created ON smart_project_analyses (created_at DESC);
CREATE INDEX IF NOT EXISTS idx_smart_dependencies_analysis ON smart_dependencies (analysis_id, category, status);
CREATE INDEX IF NOT EXISTS idx_smart_reports_created ON smart_reports (created_at DESC);
CREATE INDEX IF NOT EXISTS idx_asset_relationship_path ON asset_relationships (relative_path);
CREATE INDEX IF NOT EXISTS idx_folder_vexo_health ON folder_vexo (health_percent, relative_path);
)sql";

// Pairs a database file name with its script. Both views refer to string literals, which live as
// long as the program, so copying an entry copies no SQL text.
struct NamedScript {
    std::string_view database_name;
    std::string_view script;
};

// These names are the exact keys that schema_script accepts, extension included: "project.db" is
// found, "project" is not. The array size is written out, so adding a database means raising the 7
// as well, or the initialiser does not compile.
constexpr std::array<NamedScript, 7> SCRIPTS = {{
    {"project.db", PROJECT_SCHEMA},
    {"history.db", HISTORY_SCHEMA},
    {"serial.db", SERIAL_SCHEMA},
    {"recovery.db", RECOVERY_SCHEMA},
    {"settings.db", SETTINGS_SCHEMA},
    {"logs.db", LOGS_SCHEMA},
    {"asset.db", ASSET_SCHEMA},
}};

// A column that files written by earlier builds may lack. Added at the end
// of its table when missing; existing rows take the declared default.
struct EnsuredColumn {
    // Has to equal the name passed to initialize_schema. An entry whose name matches no database
    // is passed over without an error, and its column is never added.
    std::string_view database_name;
    // Has to be a table that the script of the same database creates, because ALTER TABLE fails on
    // one that does not exist. It goes into the SQL unquoted, so it must be a plain identifier.
    std::string_view table;
    // Spelled exactly as in the script: has_column compares case-sensitively, whereas SQLite
    // treats column names that differ only in case as duplicates.
    std::string_view column;
    // The type and constraints that follow the column name. SQLite refuses to add a NOT NULL
    // column without a non-NULL default, which is why those entries carry one; a nullable column
    // such as duration_ms needs none, and its existing rows read as NULL.
    std::string_view declaration;
};

// Checked and added in this order.
constexpr std::array<EnsuredColumn, 10> ENSURED_COLUMNS = {{
    {"asset.db", "folder_index", "file_count", "INTEGER NOT NULL DEFAULT 0"},
    {"asset.db", "folder_index", "total_bytes", "INTEGER NOT NULL DEFAULT 0"},
    {"history.db", "operations", "user_name", "TEXT NOT NULL DEFAULT ''"},
    {"history.db", "operations", "machine_name", "TEXT NOT NULL DEFAULT ''"},
    {"history.db", "operations", "reason", "TEXT NOT NULL DEFAULT ''"},
    {"history.db", "operations", "affected_files", "INTEGER NOT NULL DEFAULT 0"},
    {"history.db", "operations", "duration_ms", "INTEGER"},
    {"history.db", "operations", "undo_of", "TEXT"},
    {"history.db", "operations", "redo_of", "TEXT"},
    {"history.db", "operation_items", "metadata_json", "TEXT NOT NULL DEFAULT '{}'"},
}};

bool has_column(Connection& connection, std::string_view table, std::string_view column)
{
    // Table names come from the fixed list above, never from input.
    const auto columns = connection.query("PRAGMA table_info(" + std::string(table) + ")");
    for (const Row& row : columns) {
        if (row["name"].as_string() == column) {
            return true;
        }
    }
    // Also reached when the table does not exist, since table_info then yields no rows instead of
    // an error. A false result therefore means "column to add" only after the script has created
    // the table.
    return false;
}

// Adds one column unless the table already has it. For the undo_of entry the statement becomes
// "ALTER TABLE operations ADD COLUMN undo_of TEXT". An added column goes last, whereas a new file
// has it where the script puts it: file_count is second to last or later in an upgraded
// folder_index but fourth in a new one. Statements on these tables should therefore name their
// columns and not count on position.
void ensure_column(Connection& connection, const EnsuredColumn& wanted)
{
    // SQLite's ADD COLUMN has no IF NOT EXISTS form, so without this test a table that already has
    // the column would fail with a duplicate column error. On a new file the script has just
    // created the columns, and every call ends here.
    if (has_column(connection, wanted.table, wanted.column)) {
        return;
    }
    std::string sql = "ALTER TABLE ";
    sql += wanted.table;
    sql += " ADD COLUMN ";
    sql += wanted.column;
    // Keeps name and type apart. Without the space, undo_of and TEXT would run together, and
    // SQLite would accept undo_ofTEXT as the name of a column without a type.
    sql += ' ';
    sql += wanted.declaration;
    connection.execute(sql);
}

} // namespace

// Finds the script by comparing the name with each entry of SCRIPTS. The returned view refers to a
// literal, so it stays valid after the call and must not be freed or copied for safekeeping.
std::string_view schema_script(std::string_view database_name)
{
    for (const NamedScript& entry : SCRIPTS) {
        if (entry.database_name == database_name) {
            return entry.script;
        }
    }
    // An unlisted name is an error and not an empty script; otherwise initialize_schema would
    // stamp the format number on a database that received no tables.
    throw std::invalid_argument("Unknown project database: " + std::string(database_name));
}

// Brings the open database to the current definition and can be repeated on the same file without
// changing its rows. The name only selects the script and the columns; nothing here checks that
// the connection really is open on that database, so the caller must pass a matching pair. The
// name is looked up before the transaction begins, so an unknown one throws with the connection
// untouched. An exception from a later step leaves the transaction open for the caller to roll
// back.
void initialize_schema(Connection& connection, std::string_view database_name)
{
    // One transaction for the whole definition: the upgrade is all or
    // nothing, and the file is synced once rather than after every table.
    // It takes the write lock first, so two processes opening the project
    // at once queue up instead of deadlocking on a read lock each. The
    // caller's scope commits it.
    const std::string_view script = schema_script(database_name);
    // SQLite rejects a BEGIN inside an open transaction. If the caller has already started one,
    // the schema work joins it and is committed or rolled back along with the caller's other
    // changes.
    if (!connection.in_transaction()) {
        connection.begin_immediate();
    }
    // Must run before the column pass, which needs the tables to exist. On a table that is already
    // there, CREATE TABLE IF NOT EXISTS does nothing, even if its columns, defaults or CHECKs
    // differ from the script. The indexes are created here too, so an index over a column from
    // ENSURED_COLUMNS would fail on an old table that has not received that column yet.
    connection.execute_script(script);
    // The list covers two databases: asset.db matches two entries, history.db eight, and the other
    // five names none, so for those the loop changes nothing.
    for (const EnsuredColumn& wanted : ENSURED_COLUMNS) {
        if (wanted.database_name == database_name) {
            ensure_column(connection, wanted);
        }
    }
    connection.execute("PRAGMA user_version=" + std::to_string(PROJECT_FORMAT_VERSION));
}

} // namespace tsvo::db
