/*
 * Verifies that initialize_schema brings each project database to the expected layout, whether it
 * starts empty or from an older layout. Real databases are created in temporary folders, their
 * tables, columns and indexes are turned into text lines, and these are compared with a golden
 * file. Further tests check that old rows survive an upgrade, that a second run changes nothing,
 * and that check constraints and unique keys refuse bad rows with the right SQLite error code. The
 * check constraint tests start from a valid row and change a single value, so a refusal can be
 * traced to that value.
 */
#include "database/schema.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/constants.hpp"
#include "database/sqlite_connection.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::db {
namespace {

using tsvo::testing::TempDir;

// Opens a database in the test folder, creating it on first use. Creation has to be switched on
// here, and opening the same name again reaches the existing file, which the legacy tests rely on.
Connection open_db(const TempDir& dir, std::string_view name)
{
    ConnectionSettings settings;
    settings.create_if_missing = true;
    return Connection::open(dir / std::string(name), settings);
}

// One line per statement: whitespace runs become one space, with none just
// inside parentheses or before a comma. ALTER TABLE splices added columns
// into the stored text, so the layout of the text is not compared.
std::string normalise_sql(std::string_view sql)
{
    std::string out;
    // Whitespace is only remembered here and written when the next character calls for it, so runs
    // shrink to one space and trailing space is dropped.
    bool pending_space = false;
    for (char c : sql) {
        // isspace is undefined for negative values other than EOF, so a char above 127 has to be
        // cast first.
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            pending_space = true;
            continue;
        }
        // For example "( id  INTEGER ,  name )" becomes "(id INTEGER, name)". A space before an
        // opening parenthesis is kept as one space.
        if (pending_space && !out.empty() && out.back() != '(' && c != ')' && c != ',') {
            out += ' ';
        }
        pending_space = false;
        out += c;
    }
    return out;
}

// The whole schema of one database in the golden file's format:
// db|table|cid|name|type|notnull|dflt_value|pk per column, db|table|sql|...
// per table (both ordered by table name), then db|index|index|... per index.
std::vector<std::string> dump_schema(Connection& connection, std::string_view db)
{
    std::vector<std::string> lines;
    const std::string prefix = std::string(db) + "|";
    // SQLite adds sqlite_sequence by itself for AUTOINCREMENT tables, so it is left out. Sorting
    // by name makes the result independent of creation order.
    const auto tables = connection.query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name");
    for (const Row& table : tables) {
        const std::string name = table["name"].as_string();
        for (const Row& column : connection.query("PRAGMA table_info(" + name + ")")) {
            // A missing default is written as an empty field. A line such as
            // asset.db|folder_index|5|file_count|INTEGER|1|0|0 means column 5, NOT NULL, default 0
            // and not part of the primary key.
            lines.push_back(prefix + name + "|" + std::to_string(column["cid"].as_int()) + "|"
                            + column["name"].as_string() + "|" + column["type"].as_string() + "|"
                            + std::to_string(column["notnull"].as_int()) + "|"
                            + (column["dflt_value"].is_null() ? "" : column["dflt_value"].as_string()) + "|"
                            + std::to_string(column["pk"].as_int()));
        }
        lines.push_back(prefix + name + "|sql|" + normalise_sql(table["sql"].as_string()));
    }
    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have no SQL text. They are skipped here
    // because the constraints already show in the SQL of their table.
    const auto indexes = connection.query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
    for (const Row& index : indexes) {
        lines.push_back(prefix + index["name"].as_string() + "|index|" + normalise_sql(index["sql"].as_string()));
    }
    return lines;
}

// An absent golden file records a failure but does not stop the test; the result is then an empty
// list. Blank lines are skipped, so they may separate sections in the file.
std::vector<std::string> read_golden()
{
    std::ifstream in(std::string(TSVO_TEST_DATA_DIR) + "/schema/schema.golden");
    EXPECT_TRUE(in.good()) << "golden file missing";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// One multi-line string lets GoogleTest print a line-by-line difference when schemas disagree,
// which is easier to read than two long vectors.
std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The first column of the first row, as an integer.
std::int64_t scalar(Connection& connection, const std::string& sql)
{
    // Without a row the result is -1, which matches none of the counts or versions expected in
    // these tests.
    const auto row = connection.query_one(sql);
    return row ? (*row)[std::size_t{0}].as_int() : -1;
}

std::int64_t user_version(Connection& connection)
{
    return scalar(connection, "PRAGMA user_version");
}

// Dumps all seven databases of dir after running initialize_schema on each.
std::vector<std::string> initialize_and_dump_all(const TempDir& dir)
{
    std::vector<std::string> lines;
    // The lines follow the order of DATABASE_FILENAMES, so the golden file has to list the
    // databases in that same order.
    for (std::string_view name : DATABASE_FILENAMES) {
        Connection connection = open_db(dir, name);
        initialize_schema(connection, name);
        EXPECT_EQ(user_version(connection), PROJECT_FORMAT_VERSION) << name;
        // dump_schema reads only tables and indexes, so triggers and views need this separate
        // check.
        EXPECT_EQ(scalar(connection, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0)
            << name;
        const auto dumped = dump_schema(connection, name);
        lines.insert(lines.end(), dumped.begin(), dumped.end());
        connection.close();
    }
    return lines;
}

// Layouts written by earlier builds, before the columns that
// initialize_schema adds on upgrade existed.
void write_legacy_history(const TempDir& dir)
{
    Connection connection = open_db(dir, "history.db");
    // The operations table has no user_name, machine_name, reason, affected_files, duration_ms,
    // undo_of or redo_of, and operation_items has no metadata_json. The upgrade must add these.
    connection.execute_script(R"sql(
        CREATE TABLE operations (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            serial TEXT NOT NULL UNIQUE,
            kind TEXT NOT NULL,
            status TEXT NOT NULL,
            started_at TEXT NOT NULL,
            completed_at TEXT,
            summary TEXT NOT NULL DEFAULT '',
            reversible INTEGER NOT NULL DEFAULT 0 CHECK(reversible IN (0, 1)),
            undone_by TEXT,
            error_message TEXT
        );
        CREATE TABLE operation_items (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            operation_serial TEXT NOT NULL,
            ordinal INTEGER NOT NULL,
            source_rel TEXT NOT NULL,
            target_rel TEXT,
            size INTEGER,
            checksum TEXT,
            status TEXT NOT NULL,
            UNIQUE(operation_serial, ordinal)
        );
    )sql");
    connection.execute("INSERT INTO operations (serial, kind, status, started_at, completed_at, summary, reversible) "
                       "VALUES ('OP_000001', 'rename', 'completed', '2024-01-01T00:00:00Z', "
                       "'2024-01-01T00:00:01Z', 'Renamed 1 file', 1)");
    connection.execute("INSERT INTO operation_items (operation_serial, ordinal, source_rel, status) "
                       "VALUES ('OP_000001', 1, 'a.mov', 'completed')");
    // SQLite rolls back an open transaction when its connection closes, so the rows are committed
    // first.
    connection.commit();
    connection.close();
}

// Writes asset.db with a folder_index table that lacks file_count and total_bytes, and with no
// other table. The upgrade therefore has to create tables and extend one in the same run.
void write_legacy_asset(const TempDir& dir)
{
    Connection connection = open_db(dir, "asset.db");
    connection.execute_script(R"sql(
        CREATE TABLE folder_index (
            relative_path TEXT PRIMARY KEY,
            directory_mtime_ns INTEGER NOT NULL,
            entry_signature TEXT NOT NULL,
            scanned_at TEXT NOT NULL,
            scan_generation TEXT NOT NULL
        );
    )sql");
    for (const char* path : {"", "footage", "footage/day1"}) {
        connection.execute("INSERT INTO folder_index VALUES (?, 1, 'sig', '2024-01-01T00:00:00Z', 'gen')", {path});
    }
    connection.commit();
    connection.close();
}

TEST(SchemaTest, FreshDatabasesMatchGolden)
{
    TempDir dir;
    EXPECT_EQ(join(initialize_and_dump_all(dir)), join(read_golden()));
}

TEST(SchemaTest, UpgradedLegacyDatabasesMatchGolden)
{
    TempDir dir;
    // Only these two databases exist beforehand; the other five are created new in the same pass.
    write_legacy_history(dir);
    write_legacy_asset(dir);

    // Added columns go to the end of their table. For operations and
    // operation_items that is their defined position; folder_index lists
    // file_count and total_bytes before scanned_at, so an upgraded
    // folder_index keeps its older order with the two columns appended.
    std::vector<std::string> expected;
    // Other tables' lines are taken over as they are. The first folder_index line is replaced by
    // the whole upgraded block, and the remaining folder_index lines match neither branch and are
    // dropped. rfind with position 0 tests only for a prefix.
    for (const std::string& line : read_golden()) {
        if (line.rfind("asset.db|folder_index|", 0) != 0) {
            expected.push_back(line);
        } else if (line.rfind("asset.db|folder_index|0|", 0) == 0) {
            // Seven columns and the table's SQL. Both appended columns are NOT NULL, and SQLite
            // accepts such a column in ALTER TABLE only with a non-null default, here 0.
            const std::vector<std::string> upgraded = {
                "asset.db|folder_index|0|relative_path|TEXT|0||1",
                "asset.db|folder_index|1|directory_mtime_ns|INTEGER|1||0",
                "asset.db|folder_index|2|entry_signature|TEXT|1||0",
                "asset.db|folder_index|3|scanned_at|TEXT|1||0",
                "asset.db|folder_index|4|scan_generation|TEXT|1||0",
                "asset.db|folder_index|5|file_count|INTEGER|1|0|0",
                "asset.db|folder_index|6|total_bytes|INTEGER|1|0|0",
                "asset.db|folder_index|sql|CREATE TABLE folder_index (relative_path TEXT PRIMARY KEY, "
                "directory_mtime_ns INTEGER NOT NULL, entry_signature TEXT NOT NULL, scanned_at TEXT NOT NULL, "
                "scan_generation TEXT NOT NULL, file_count INTEGER NOT NULL DEFAULT 0, "
                "total_bytes INTEGER NOT NULL DEFAULT 0)",
            };
            expected.insert(expected.end(), upgraded.begin(), upgraded.end());
        }
    }
    EXPECT_EQ(join(initialize_and_dump_all(dir)), join(expected));
}

TEST(SchemaTest, LegacyHistoryRowsReadDefaultsOfAddedColumns)
{
    TempDir dir;
    write_legacy_history(dir);
    Connection connection = open_db(dir, "history.db");
    initialize_schema(connection, "history.db");

    const auto op = connection.query_one("SELECT * FROM operations WHERE serial = 'OP_000001'");
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ((*op)["summary"].as_string(), "Renamed 1 file");
    for (const char* column : {"user_name", "machine_name", "reason"}) {
        // Checking the type as well tells an empty string from NULL.
        EXPECT_TRUE((*op)[column].is_text()) << column;
        EXPECT_EQ((*op)[column].as_string(), "") << column;
    }
    EXPECT_TRUE((*op)["affected_files"].is_integer());
    EXPECT_EQ((*op)["affected_files"].as_int(), 0);
    // The old row reads NULL here, so an unknown duration is not mistaken for 0 ms.
    for (const char* column : {"duration_ms", "undo_of", "redo_of"}) {
        EXPECT_TRUE((*op)[column].is_null()) << column;
    }

    const auto item = connection.query_one("SELECT metadata_json FROM operation_items WHERE ordinal = 1");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ((*item)["metadata_json"].as_string(), "{}");

    // New rows use the added columns like any other.
    connection.execute("INSERT INTO operations (serial, kind, status, started_at, user_name, duration_ms) "
                       "VALUES ('OP_000002', 'move', 'running', '2024-01-02T00:00:00Z', 'ana', 12)");
    // The legacy row has id 1, so AUTOINCREMENT gives the new one id 2.
    const auto added = connection.query_one("SELECT user_name, duration_ms FROM operations WHERE id = 2");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ((*added)["user_name"].as_string(), "ana");
    EXPECT_EQ((*added)["duration_ms"].as_int(), 12);
}

TEST(SchemaTest, LegacyFolderIndexRowsGainZeroCounts)
{
    TempDir dir;
    write_legacy_asset(dir);
    Connection connection = open_db(dir, "asset.db");
    initialize_schema(connection, "asset.db");

    const auto rows = connection.query("SELECT relative_path, file_count, total_bytes FROM folder_index");
    // Legacy rows must survive the upgrade, and their new columns must hold a real integer 0 and
    // not NULL.
    ASSERT_EQ(rows.size(), 3U);
    for (const Row& row : rows) {
        EXPECT_TRUE(row["file_count"].is_integer()) << row["relative_path"].as_string();
        EXPECT_EQ(row["file_count"].as_int(), 0);
        EXPECT_EQ(row["total_bytes"].as_int(), 0);
    }
}

TEST(SchemaTest, SecondRunChangesNothing)
{
    TempDir dir;
    for (std::string_view name : DATABASE_FILENAMES) {
        Connection connection = open_db(dir, name);
        initialize_schema(connection, name);
        const auto first = dump_schema(connection, name);
        // The normalised dump hides layout changes and creation order. The raw catalogue rows,
        // sorted by rowid, would also reveal rewritten SQL text or entries in a new order.
        const auto master_rows = connection.query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");

        initialize_schema(connection, name);
        EXPECT_EQ(dump_schema(connection, name), first) << name;
        const auto again = connection.query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
        ASSERT_EQ(again.size(), master_rows.size()) << name;
        for (std::size_t i = 0; i < again.size(); ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(again[i][c], master_rows[i][c]) << name << " row " << i;
            }
        }
        EXPECT_EQ(user_version(connection), 1) << name;
    }
}

TEST(SchemaTest, SecondRunKeepsRows)
{
    TempDir dir;
    Connection connection = open_db(dir, "serial.db");
    initialize_schema(connection, "serial.db");
    // initialize_schema itself leaves counters empty, so this is the only row. Running it again
    // must not reset the value 7.
    connection.execute("INSERT INTO counters (name, value) VALUES ('operation', 7)");
    connection.commit();
    initialize_schema(connection, "serial.db");
    EXPECT_EQ(scalar(connection, "SELECT value FROM counters WHERE name = 'operation'"), 7);
}

// A minimal valid row for each table with a check constraint; each case
// replaces one column's value.
struct ValidRow {
    const char* database;
    const char* table;
    std::vector<std::pair<const char*, const char*>> columns; // name, SQL literal
};

// Holds one entry per table, built on first use and kept for the whole run, so iterators and
// references into it stay valid. Rows list the required columns and those under test; a column
// left out here cannot be replaced by a check case.
const std::vector<ValidRow>& valid_rows()
{
    static const std::vector<ValidRow> rows = {
        {"project.db", "modules", {{"name", "'Ingest'"}, {"enabled", "1"}}},
        {"project.db", "departments", {{"name", "'Camera'"}, {"enabled", "1"}, {"sort_order", "1"}}},
        {"project.db",
         "subdepartments",
         {{"department", "'Camera'"}, {"name", "'A Cam'"}, {"enabled", "0"}, {"sort_order", "1"}}},
        {"project.db",
         "workflow_nodes",
         {{"node_id", "'n1'"},
          {"profile_id", "'p1'"},
          {"name", "'Ingest'"},
          {"node_type", "'Ingest'"},
          {"custom", "0"},
          {"created_at", "'t'"},
          {"updated_at", "'t'"}}},
        {"project.db",
         "workflow_templates",
         {{"template_id", "'w1'"},
          {"name", "'Mine'"},
          {"preset_id", "'feature'"},
          {"workflow_json", "'{}'"},
          {"built_in", "0"},
          {"created_at", "'t'"},
          {"updated_at", "'t'"}}},
        {"history.db",
         "operations",
         {{"serial", "'OP_1'"}, {"kind", "'copy'"}, {"status", "'running'"}, {"started_at", "'t'"},
          {"reversible", "1"}}},
        {"settings.db",
         "watch_folders",
         {{"id", "'w1'"}, {"path", "'/media/card'"}, {"enabled", "1"}, {"automatic_fix", "0"},
          {"created_at", "'t'"}}},
        {"asset.db",
         "assets",
         {{"relative_path", "'a.mov'"},
          {"name", "'a.mov'"},
          {"extension", "'.mov'"},
          {"parent_path", "''"},
          {"size", "10"},
          {"modified_ns", "1"},
          {"created_ns", "1"},
          {"is_present", "1"},
          {"first_seen_at", "'t'"},
          {"last_seen_at", "'t'"},
          {"scan_generation", "'g'"}}},
        {"asset.db",
         "asset_intelligence",
         {{"relative_path", "'a.mov'"},
          {"category", "'Video'"},
          {"confidence", "50.5"},
          {"metadata_json", "'{}'"},
          {"analyzed_at", "'t'"}}},
        {"serial.db", "counters", {{"name", "'operation'"}, {"value", "3"}}},
        {"serial.db",
         "serial_profiles",
         {{"scope_key", "'k'"},
          {"project_name", "'Film'"},
          {"prefix", "'CAM'"},
          {"last_serial", "4"},
          {"padding", "6"},
          {"updated_at", "'t'"},
          {"user_name", "'ana'"},
          {"machine_name", "'host'"}}},
    };
    return rows;
}

// Builds an INSERT for the row with one value exchanged. For counters with "value" and "-1" the
// result is INSERT INTO counters (name, value) VALUES ('operation', -1). An empty column name
// keeps the row unchanged.
std::string insert_sql(const ValidRow& row, std::string_view replaced_column, std::string_view value)
{
    std::string names;
    std::string values;
    bool found = replaced_column.empty();
    for (const auto& [name, literal] : row.columns) {
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += name;
        if (name == replaced_column) {
            values += value;
            found = true;
        } else {
            values += literal;
        }
    }
    // A misspelt column would otherwise insert the unchanged valid row, and a case expecting
    // acceptance would pass without testing anything.
    if (!found) {
        throw std::invalid_argument("column not in the valid row: " + std::string(replaced_column));
    }
    return "INSERT INTO " + std::string(row.table) + " (" + names + ") VALUES (" + values + ")";
}

struct CheckCase {
    const char* table;
    const char* column;
    const char* value;
    bool refused;
};

TEST(SchemaTest, CheckConstraintsRefuseOutOfRangeValues)
{
    // Limits are tried from both sides where there are two: padding refuses 0 and 13 but takes 1
    // and 12, confidence refuses -0.5 and 100.5 but takes 0 and 100.
    const CheckCase cases[] = {
        {"modules", "enabled", "2", true},
        {"departments", "enabled", "2", true},
        {"subdepartments", "enabled", "2", true},
        {"workflow_nodes", "custom", "2", true},
        {"workflow_templates", "built_in", "2", true},
        {"operations", "reversible", "2", true},
        {"watch_folders", "enabled", "2", true},
        {"watch_folders", "automatic_fix", "2", true},
        {"assets", "is_present", "2", true},
        {"modules", "enabled", "-1", true},
        {"assets", "size", "-1", true},
        {"asset_intelligence", "confidence", "100.5", true},
        {"asset_intelligence", "confidence", "-0.5", true},
        {"serial_profiles", "padding", "0", true},
        {"serial_profiles", "padding", "13", true},
        {"counters", "value", "-1", true},
        {"serial_profiles", "last_serial", "-1", true},
        // Boundaries that are allowed.
        {"assets", "size", "0", false},
        {"asset_intelligence", "confidence", "0", false},
        {"asset_intelligence", "confidence", "100", false},
        {"serial_profiles", "padding", "1", false},
        {"serial_profiles", "padding", "12", false},
        {"counters", "value", "0", false},
        {"serial_profiles", "last_serial", "0", false},
        {"watch_folders", "automatic_fix", "1", false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " = " + c.value);
        const auto& rows = valid_rows();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ValidRow& r) {
            return std::string_view(r.table) == c.table;
        });
        ASSERT_NE(row, rows.end());

        // A new database for each case keeps rows of earlier cases from clashing with this one or
        // raising the count.
        TempDir dir;
        Connection connection = open_db(dir, row->database);
        initialize_schema(connection, row->database);
        if (c.refused) {
            try {
                connection.execute(insert_sql(*row, c.column, c.value));
                ADD_FAILURE() << "insert was accepted";
            } catch (const SqliteError& error) {
                // The extended code separates a CHECK failure from other constraint errors such as
                // NOT NULL or UNIQUE, which would mean the row was wrong for another reason.
                EXPECT_EQ(error.extended_code(), SQLITE_CONSTRAINT_CHECK) << error.what();
                EXPECT_NE(std::string(error.what()).find("CHECK constraint failed"), std::string::npos)
                    << error.what();
            }
            // The unchanged row must be accepted, which shows that the replaced value alone caused
            // the refusal.
            EXPECT_NO_THROW(connection.execute(insert_sql(*row, "", "")));
        } else {
            EXPECT_NO_THROW(connection.execute(insert_sql(*row, c.column, c.value)));
        }
        // Both paths end with one row: the refused insert leaves none and the valid row after it
        // adds one.
        EXPECT_EQ(scalar(connection, "SELECT count(*) FROM " + std::string(c.table)), 1);
    }
}

struct UniqueKeyCase {
    const char* database;
    const char* insert; // four positional parameters
    std::vector<Params> accepted;
    Params duplicate;
};

TEST(SchemaTest, TableKeysRefuseDuplicates)
{
    // An edge is identified by profile, source and target together: swapping the ends or changing
    // the profile is allowed, but e4 repeats p1, a, b under a new edge_id and is refused. A serial
    // value may be used once per scope, whichever user and machine ask for it.
    const UniqueKeyCase cases[] = {
        {"project.db",
         "INSERT INTO workflow_edges (edge_id, profile_id, source_node_id, target_node_id, created_at) "
         "VALUES (?, ?, ?, ?, 't')",
         {{"e1", "p1", "a", "b"}, {"e2", "p1", "b", "a"}, {"e3", "p2", "a", "b"}},
         {"e4", "p1", "a", "b"}},
        {"serial.db",
         "INSERT INTO serial_allocations (scope_key, serial_value, allocated_at, user_name, machine_name) "
         "VALUES (?, ?, 't', ?, ?)",
         {{"scope", 1, "ana", "host"}, {"scope", 2, "ana", "host"}, {"other", 1, "ana", "host"}},
         {"scope", 1, "ben", "other-host"}},
    };
    for (const UniqueKeyCase& c : cases) {
        SCOPED_TRACE(c.insert);
        TempDir dir;
        Connection connection = open_db(dir, c.database);
        initialize_schema(connection, c.database);
        for (const Params& params : c.accepted) {
            EXPECT_NO_THROW(connection.execute(c.insert, params));
        }
        try {
            connection.execute(c.insert, c.duplicate);
            ADD_FAILURE() << "duplicate was accepted";
        } catch (const SqliteError& error) {
            // A repeated primary key would give SQLITE_CONSTRAINT_PRIMARYKEY, so this code shows
            // that a separate UNIQUE constraint did the refusing.
            EXPECT_EQ(error.extended_code(), SQLITE_CONSTRAINT_UNIQUE) << error.what();
        }
    }
}

TEST(SchemaTest, UnknownDatabaseNameIsAProgrammingError)
{
    // Names must match exactly: a missing suffix, a capital letter and a trailing space are all
    // refused.
    for (const char* name : {"", "project", "Project.db", "sequence.db", "history.db "}) {
        SCOPED_TRACE(name);
        try {
            schema_script(name);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "Unknown project database: " + std::string(name));
        }
    }

    TempDir dir;
    Connection connection = open_db(dir, "other.db");
    EXPECT_THROW(initialize_schema(connection, "other.db"), std::invalid_argument);
    // The name is checked before any statement changes the database, so it still has no tables and
    // keeps SQLite's initial version 0.
    EXPECT_EQ(scalar(connection, "SELECT count(*) FROM sqlite_master"), 0);
    EXPECT_EQ(user_version(connection), 0);
}

} // namespace
} // namespace tsvo::db
