/*
 * Creates, opens and validates the set of SQLite databases that make up a project. Creation builds
 * them all in a staging directory and renames it into place at the end, so a half-built project
 * never appears under the final name. Opening validates first, then brings schemas and module rows
 * up to date, and finally reads the metadata that fills the returned Project. Creating in a folder
 * that already holds a project leads to opening it. No connection is kept between steps, and
 * schema setup and the access test go through replaceable functions.
 */
#include "database/project_database_foundation.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <stdexcept>

#include <QUuid>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "database/schema.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/platform/hidden.hpp"
#include "utilities/time.hpp"

namespace tsvo::db {

namespace {

// The array size is fixed at 23, so adding a name means raising it. A module that existing
// projects need as well also belongs in MODULES_ADDED_ON_OPEN.
constexpr std::array<std::string_view, 23> CREATION_MODULES = {
    "Dashboard",          "Project Vexo",       "Workflow Vexo",    "Library Explorer",
    "Rename Vexo",        "Persistent Serial Engine", "Recovery Vexo", "Verified Clone Vexo",
    "Health Vexo",        "Scanner",            "Film Asset Intelligence", "Smart Assign",
    "Live Folder Watch",  "Reports Vexo",       "History Vexo",     "Undo Vexo",
    "Time Machine",       "Settings",           "Database",         "Performance Engine",
    "Quality Assurance",  "Release Management", "Plugin Architecture",
};

// Modules that projects made by earlier versions may lack; added on open.
constexpr std::array<std::string_view, 11> MODULES_ADDED_ON_OPEN = {
    "Persistent Serial Engine", "Time Machine",       "Dashboard",          "Settings",
    "Database",                 "Performance Engine", "Quality Assurance",  "Release Management",
    "Plugin Architecture",      "Workflow Vexo",      "Library Explorer",
};

// Inserted with value 0 at creation only; opening a project does not add missing counters.
constexpr std::array<std::string_view, 3> COUNTERS = {"operation", "report", "checkpoint"};

const QString NOT_ACCESSIBLE =
    QStringLiteral("The selected project folder is not readable and writable with the current permissions.");

// Takes the settings by value, so the caller's copy keeps refusing to create files.
ConnectionSettings creating(ConnectionSettings settings)
{
    settings.create_if_missing = true;
    return settings;
}

QString database_name_text(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Parses a whole decimal integer, allowing surrounding blanks and a sign.
std::optional<std::int64_t> parse_decimal(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A sign counts only in first place and with something after it, so "-5" passes while "+"
        // and "5-" do not.
        const bool sign = i == 0 && (c == u'+' || c == u'-') && trimmed.size() > 1;
        if (!sign && (c < u'0' || c > u'9')) {
            return std::nullopt;
        }
    }
    // The text is known to be digits by now, so a failure here means overflow:
    // "9223372036854775808" is one above the largest int64 and yields no value.
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Fills in the real functions only where the caller left a seam empty, so a test can replace one
// and keep the other. Both are callable afterwards, which the other methods rely on.
ProjectDatabaseFoundation::ProjectDatabaseFoundation(double timeout_seconds, FoundationSeams seams)
    : factory_(timeout_seconds), seams_(std::move(seams))
{
    if (!seams_.initialize) {
        seams_.initialize = [](Connection& connection, std::string_view name) { initialize_schema(connection, name); };
    }
    if (!seams_.can_access) {
        seams_.can_access = [](const std::filesystem::path& folder) { return can_read_write_enter(folder); };
    }
}

std::filesystem::path ProjectDatabaseFoundation::resolve_folder(const std::filesystem::path& root) const
{
    // Order matters: expand_user sees the path as given, before absolute puts the working
    // directory in front of a relative one. weakly_canonical then resolves links in the part that
    // exists and accepts a remainder that does not.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(expand_user(root)));
}

void ProjectDatabaseFoundation::require_access(const std::filesystem::path& folder) const
{
    if (!seams_.can_access(folder)) {
        throw ProjectValidationError(NOT_ACCESSIBLE);
    }
}

// Checks folder, access and name before touching the disk, so a rejected request leaves nothing
// behind. The returned Project is built from the values just written, without reading them back.
Project ProjectDatabaseFoundation::create(const std::filesystem::path& root, const QString& name) const
{
    const std::filesystem::path folder = resolve_folder(root);
    std::error_code ec;
    // The error_code form returns false on a failed lookup instead of throwing, so an unreachable
    // folder gets the same message as a missing one.
    if (!std::filesystem::is_directory(folder, ec)) {
        throw ProjectValidationError("Choose an existing project folder.");
    }
    require_access(folder);
    const QString trimmed_name = name.trimmed();
    if (trimmed_name.isEmpty()) {
        throw ProjectValidationError("Project name cannot be empty.");
    }
    // An existing project is opened, and the name passed in is then ignored in favour of the
    // stored one. A damaged project directory is reported by open() and not overwritten.
    if (exists_no_follow(folder / std::string(TSVO_DIRECTORY))) {
        return open(folder);
    }

    // Staging lies in the project folder itself, so publishing is a rename within one directory.
    // The random suffix keeps simultaneous attempts and leftovers of a killed process from
    // colliding.
    const std::filesystem::path staging =
        folder / (std::string(TSVO_DIRECTORY) + ".initializing-" + QUuid::createUuid().toString(QUuid::Id128).toStdString());
    const QString project_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString created_at = utc_now();
    const std::filesystem::path vexo_root = folder / std::string(TSVO_DIRECTORY);

    // Mode 0700 limits the directory to its owner from the start. mkdir also fails if the path
    // exists, so staging never begins with foreign contents.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        throw OsError::from_errno(errno, staging.string());
    }
    try {
        build_staging(staging, project_id, trimmed_name, created_at);
        publish_no_replace(staging, vexo_root);
    } catch (...) {
        // Cleanup errors are dropped so that the caller receives the exception that caused the
        // failure.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
    // Past the rename the project is complete; a failure to hide it still
    // reaches the caller but leaves .tsvo in place.
    mark_hidden(vexo_root);
    return Project{project_id, trimmed_name, folder, created_at, PROJECT_FORMAT_VERSION};
}

// Works in two passes: every database first gets its schema, then project.db, serial.db and
// settings.db get their starting rows. Each connection commits on its own; the whole becomes
// visible together only because create() publishes the directory afterwards.
void ProjectDatabaseFoundation::build_staging(const std::filesystem::path& staging, const QString& project_id,
                                              const QString& name, const QString& created_at) const
{
    const ConnectionSettings settings = creating(factory_.settings());
    for (const auto database_name : DATABASE_FILENAMES) {
        with_connection(staging / std::string(database_name), settings,
                        [&](Connection& connection) { seams_.initialize(connection, database_name); });
    }
    // From here on files must already exist, so a wrong name fails instead of producing an empty
    // database.
    const ConnectionSettings existing = factory_.settings();
    with_connection(staging / "project.db", existing, [&](Connection& connection) {
        // A new project counts as last opened at its creation time, so the key exists from the
        // start.
        const std::array<std::pair<const char*, QString>, 5> metadata = {{
            {"project_id", project_id},
            {"name", name},
            {"created_at", created_at},
            {"last_opened_at", created_at},
            {"format_version", QString::number(PROJECT_FORMAT_VERSION)},
        }};
        for (const auto& [key, value] : metadata) {
            connection.execute("INSERT INTO metadata(key, value) VALUES (?, ?)", {key, value});
        }
        for (const auto module : CREATION_MODULES) {
            connection.execute("INSERT INTO modules(name, enabled, schema_version) VALUES (?, 1, 1)", {module});
        }
    });
    with_connection(staging / "serial.db", existing, [&](Connection& connection) {
        for (const auto counter : COUNTERS) {
            connection.execute("INSERT INTO counters(name, value) VALUES (?, 0)", {counter});
        }
    });
    with_connection(staging / "settings.db", existing, [&](Connection& connection) {
        // The third column is JSON text, which is why the theme carries its own quotes while false
        // and 1000 do not.
        const std::array<std::array<const char*, 3>, 3> settings_rows = {{
            {"scanner", "follow_symlinks", "false"},
            {"scanner", "batch_size", "1000"},
            {"interface", "theme", "\"tessivar-dark\""},
        }};
        for (const auto& [scope, key, value] : settings_rows) {
            connection.execute("INSERT INTO settings(scope, key, value_json, updated_at) VALUES (?, ?, ?, ?)",
                               {scope, key, value, created_at});
        }
    });
}

// Runs the same initialize function as creation, but on databases with content, so it must
// tolerate tables that already exist. Each database commits separately: a failure midway leaves
// earlier ones upgraded, and the next open goes through all of them again.
void ProjectDatabaseFoundation::upgrade_databases(const std::filesystem::path& vexo_root) const
{
    const ConnectionSettings settings = factory_.settings();
    for (const auto database_name : DATABASE_FILENAMES) {
        with_connection(vexo_root / std::string(database_name), settings,
                        [&](Connection& connection) { seams_.initialize(connection, database_name); });
    }
}

// The order protects existing data: access and validation come before the first write, so a
// project with a missing, damaged or unsupported database is refused unchanged.
Project ProjectDatabaseFoundation::open(const std::filesystem::path& root) const
{
    const std::filesystem::path folder = resolve_folder(root);
    require_access(folder);
    validate(folder);
    const std::filesystem::path vexo_root = folder / std::string(TSVO_DIRECTORY);
    upgrade_databases(vexo_root);

    // Module changes, the metadata read and the new opening time share one connection, so an
    // exception in any of them rolls all of them back.
    const auto metadata = with_connection(vexo_root / "project.db", factory_.settings(), [&](Connection& connection) {
        for (const auto module : MODULES_ADDED_ON_OPEN) {
            connection.execute("INSERT OR IGNORE INTO modules(name, enabled, schema_version) VALUES (?, 1, 1)",
                               {module});
        }
        // Moves the module to its new name and keeps its enabled flag and schema version. The copy
        // must come before the delete, since it reads the old row. After one successful open the
        // old name is gone and this block is skipped.
        if (connection.query_one("SELECT 1 FROM modules WHERE name = 'Clone Vexo'")) {
            connection.execute(
                "INSERT OR IGNORE INTO modules(name, enabled, schema_version) "
                "SELECT 'Verified Clone Vexo', enabled, schema_version FROM modules WHERE name = 'Clone Vexo'");
            connection.execute("DELETE FROM modules WHERE name = 'Clone Vexo'");
        }
        // Read before last_opened_at is updated, so the map holds the previous opening time.
        std::map<QString, QString> values;
        for (const auto& row : connection.query("SELECT key, value FROM metadata")) {
            values[row["key"].as_text()] = row["value"].as_text();
        }
        connection.execute(
            "INSERT INTO metadata(key, value) VALUES ('last_opened_at', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {utc_now()});
        return values;
    });

    // Separates an absent key from an empty value: only absence is refused below for the text
    // fields.
    const auto field = [&](const char* key) -> std::optional<QString> {
        const auto found = metadata.find(QString::fromLatin1(key));
        if (found == metadata.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    const auto project_id = field("project_id");
    const auto name = field("name");
    const auto created_at = field("created_at");
    const auto version_text = field("format_version");
    // Both a missing version and one that is no integer, such as "1.0", end up without a value and
    // fail the next check.
    const auto version = version_text ? parse_decimal(*version_text) : std::nullopt;
    if (!project_id || !name || !created_at || !version) {
        throw ProjectValidationError("Project metadata is incomplete or invalid.");
    }
    return Project{*project_id, *name, folder, *created_at, *version};
}

// Resolves the folder itself, so it can be called without open(); for a path that open() has
// resolved this changes nothing. Cheap file checks come first, then each database is opened and
// inspected.
void ProjectDatabaseFoundation::validate(const std::filesystem::path& root) const
{
    const std::filesystem::path folder = resolve_folder(root);
    const std::filesystem::path vexo_root = folder / std::string(TSVO_DIRECTORY);
    std::error_code ec;
    if (!std::filesystem::is_directory(vexo_root, ec)) {
        throw ProjectValidationError("This folder does not contain a Tessivar .tsvo project Vexo.");
    }

    // Collects all missing files before throwing, so the operator sees the full list at once.
    std::vector<std::string> missing;
    for (const auto database_name : DATABASE_FILENAMES) {
        if (!std::filesystem::is_regular_file(vexo_root / std::string(database_name), ec)) {
            missing.emplace_back(database_name);
        }
    }
    if (!missing.empty()) {
        // Sorting makes the message independent of the order of DATABASE_FILENAMES.
        std::sort(missing.begin(), missing.end());
        QString list;
        for (const auto& name : missing) {
            list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(name);
        }
        throw ProjectValidationError("Project Vexo is incomplete. Missing: " + list);
    }

    for (const auto database_name : DATABASE_FILENAMES) {
        const QString name = database_name_text(database_name);
        std::int64_t version = 0;
        QString check;
        // Only SQLite failures are translated here, with the database name added. The version and
        // integrity errors are thrown after the block, once the connection is closed.
        try {
            Connection connection = Connection::open(vexo_root / std::string(database_name), factory_.settings());
            const auto version_row = connection.query_one("PRAGMA user_version");
            // quick_check skips comparing index contents with their tables, which makes it faster
            // than integrity_check. It yields a single "ok" row on success and otherwise rows
            // describing problems, of which the first is reported.
            const auto check_row = connection.query_one("PRAGMA quick_check");
            version = version_row ? (*version_row)[0].as_int() : 0;
            check = check_row ? (*check_row)[0].as_text() : QString();
            connection.close();
        } catch (const SqliteError& error) {
            throw ProjectValidationError(name + " cannot be opened: " + QString::fromUtf8(error.what()));
        }
        // Demands an exact match, so databases with a newer format are refused just like older
        // ones.
        if (version != PROJECT_FORMAT_VERSION) {
            throw ProjectValidationError(name + " uses unsupported format version " + QString::number(version) + ".");
        }
        if (check != QStringLiteral("ok")) {
            throw ProjectValidationError(name + " failed integrity validation: " + check);
        }
    }
}

} // namespace tsvo::db
