/*
 * Keeps application-wide state in one SQLite file: recent projects, preferences, notifications and
 * update state. The constructor fixes the folder and creates the tables, and the other database
 * methods rely on that having been done. Reads and writes go through with_database(), which takes
 * the mutex, makes sure the folder exists and runs a callback on a connection. Preference and
 * update values are stored as JSON text and parsed again on reading, while list queries clamp
 * their limit before it reaches SQL.
 */
#include "services/application_state_service.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <QUuid>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "database/sqlite_connection.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/json_writer.hpp"
#include "utilities/logging/storage_root.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* DATABASE_FILE = "application.db";

// Run at each construction, so every statement has to tolerate existing objects. IF NOT EXISTS
// leaves an old table as it is: a column added here would not appear in a database that already
// has the table. The notifications table must keep its implicit rowid, which notifications() sorts
// by.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS recent_projects (
    path TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    project_id TEXT NOT NULL,
    last_opened_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_recent_projects_opened ON recent_projects(last_opened_at DESC);
CREATE TABLE IF NOT EXISTS preferences (
    key TEXT PRIMARY KEY,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notifications (
    id TEXT PRIMARY KEY,
    at TEXT NOT NULL,
    severity TEXT NOT NULL,
    title TEXT NOT NULL,
    message TEXT NOT NULL,
    module TEXT NOT NULL,
    is_read INTEGER NOT NULL DEFAULT 0 CHECK(is_read IN (0, 1))
);
CREATE INDEX IF NOT EXISTS idx_notifications_at ON notifications(at DESC);
CREATE TABLE IF NOT EXISTS update_state (
    key TEXT PRIMARY KEY,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)sql";

// Compared with case-folded input, so entries have to be in lower case to match.
constexpr std::array<const char*, 5> SEVERITIES = {"error", "success", "warning", "progress", "information"};

// Built once, on first use, and shared by all calls. With synchronous=FULL and a rollback journal
// SQLite favours durability over speed; the 30000 ms timeout makes a connection wait for another's
// lock before it reports the database as busy.
const db::ConnectionSettings& connection_settings()
{
    static const db::ConnectionSettings settings{
        .create_if_missing = true,
        .busy_timeout_ms = 30000,
        .pragmas = {"journal_mode=DELETE", "synchronous=FULL", "busy_timeout=30000"},
    };
    return settings;
}

std::filesystem::path resolve_state_folder(const std::optional<std::filesystem::path>& root)
{
    // A given root is used as the data folder itself; "data" is appended only to the default
    // storage root.
    const std::filesystem::path chosen = root ? *root : logging::application_storage_root() / "data";
    // weakly_canonical accepts a path whose last parts do not exist yet, which matters because the
    // folder may only be created later by ensure_folder().
    return std::filesystem::weakly_canonical(std::filesystem::absolute(expand_user(chosen)));
}

void ensure_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    // An existing folder is not an error, so this can run before every database access.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw OsError::from_errno(error.value(), folder.string());
    }
}

// Returns the folded form, so " Warning " is stored as "warning"; text outside SEVERITIES throws
// instead of being stored.
QString normalise_severity(const QString& severity)
{
    const QString folded = casefold(severity.trimmed());
    for (const char* known : SEVERITIES) {
        if (folded == QLatin1String(known)) {
            return folded;
        }
    }
    throw std::invalid_argument("Unsupported notification severity.");
}

// Malformed JSON makes parse() throw, so a damaged row surfaces as an exception and not as a
// missing value.
nlohmann::ordered_json decode(const db::Value& text)
{
    return nlohmann::ordered_json::parse(text.as_string());
}

nlohmann::ordered_json key_value_object(db::Connection& c, const char* sql)
{
    // Starts as an object so that an empty table gives {} and not null. ordered_json keeps
    // insertion order, so the ORDER BY in the query decides the key order.
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    for (const auto& row : c.query(sql)) {
        result[row["key"].as_string()] = decode(row["value_json"]);
    }
    return result;
}

} // namespace

// Used for both writing and reading, so " Theme Mode " and "theme_mode" reach the same row. Each
// inner space becomes its own underscore: "a  b" gives "a__b".
QString normalise_preference_key(const QString& key)
{
    return casefold(key.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The return type is deduced, so this definition has to stand above its first use. The lock is
// held for the whole callback, so a callback must not call back into a method that uses
// with_database(). Plain auto drops references, so results leave as values.
template <typename Fn>
auto ApplicationStateService::with_database(Fn&& fn) const
{
    std::lock_guard lock(mutex_);
    ensure_folder(root_);
    return db::with_connection(root_ / DATABASE_FILE, connection_settings(), std::forward<Fn>(fn));
}

ApplicationStateService::ApplicationStateService(std::optional<std::filesystem::path> root)
    : root_(resolve_state_folder(root))
{
    with_database([](db::Connection& c) { c.execute_script(SCHEMA); });
}

void ApplicationStateService::remember_project(const Project& project)
{
    with_database([&](db::Connection& c) {
        // The path is the identity: opening the same path again refreshes its name, id and time
        // instead of adding a row.
        c.execute("INSERT INTO recent_projects(path, name, project_id, last_opened_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT(path) DO UPDATE SET name = excluded.name, project_id = excluded.project_id, "
                  "last_opened_at = excluded.last_opened_at",
                  {project.root.string(), project.name, project.project_id, utc_now()});
    });
}

std::vector<RecentProject> ApplicationStateService::recent_projects(std::int64_t limit) const
{
    // Out-of-range limits are adjusted, not rejected: 0 becomes 1 and 500 becomes 200. This also
    // keeps out negative values, which SQLite treats as no limit.
    const std::int64_t bounded = std::clamp<std::int64_t>(limit, 1, 200);
    return with_database([&](db::Connection& c) {
        std::vector<RecentProject> projects;
        for (const auto& row : c.query("SELECT name, path, last_opened_at FROM recent_projects "
                                       "ORDER BY last_opened_at DESC, path ASC LIMIT ?",
                                       {bounded})) {
            projects.push_back({row["name"].as_text(), row["path"].as_text(), row["last_opened_at"].as_text()});
        }
        return projects;
    });
}

void ApplicationStateService::set_preference(const QString& key, const nlohmann::ordered_json& value)
{
    const QString normalised = normalise_preference_key(key);
    // Checked after normalising, so a key of nothing but spaces is rejected too.
    if (normalised.isEmpty()) {
        throw std::invalid_argument("Preference key cannot be empty.");
    }
    // Serialised before the database is opened, so a failure here leaves the stored value
    // untouched.
    const std::string text = write_json(value, JsonWriteOptions{.sort_keys = true, .ensure_ascii = false});
    with_database([&](db::Connection& c) {
        c.execute("INSERT INTO preferences(key, value_json, updated_at) VALUES (?, ?, ?) "
                  "ON CONFLICT(key) DO UPDATE SET value_json = excluded.value_json, updated_at = excluded.updated_at",
                  {normalised, text, utc_now()});
    });
}

std::optional<nlohmann::ordered_json> ApplicationStateService::preference(
    const QString& key, std::optional<nlohmann::ordered_json> fallback) const
{
    const QString normalised = normalise_preference_key(key);
    // Unlike set_preference(), an empty key is no error here; it simply yields the fallback.
    if (normalised.isEmpty()) {
        return fallback;
    }
    std::optional<nlohmann::ordered_json> stored = with_database([&](db::Connection& c) {
        std::optional<nlohmann::ordered_json> value;
        if (const auto row = c.query_one("SELECT value_json FROM preferences WHERE key = ?", {normalised})) {
            value = decode((*row)["value_json"]);
        }
        return value;
    });
    // The fallback applies only when no row was found; a stored false or 0 is still returned as
    // the stored value.
    return stored ? std::move(stored) : std::move(fallback);
}

nlohmann::ordered_json ApplicationStateService::preferences() const
{
    return with_database([](db::Connection& c) {
        return key_value_object(c, "SELECT key, value_json FROM preferences ORDER BY key");
    });
}

NotificationRecord ApplicationStateService::notify(const QString& severity, const QString& title,
                                                   const QString& message, const QString& module)
{
    // The record is complete before the database is touched, so an unsupported severity throws
    // without leaving a row. The same trimmed values are stored and returned.
    const NotificationRecord record{
        .notification_id = QUuid::createUuid().toString(QUuid::WithoutBraces),
        .at = utc_now(),
        .severity = normalise_severity(severity),
        .title = title.trimmed(),
        .message = message.trimmed(),
        .module = module.trimmed(),
        .read = false,
    };
    with_database([&](db::Connection& c) {
        c.execute("INSERT INTO notifications(id, at, severity, title, message, module, is_read) "
                  "VALUES (?, ?, ?, ?, ?, ?, 0)",
                  {record.notification_id, record.at, record.severity, record.title, record.message, record.module});
    });
    return record;
}

std::vector<NotificationRecord> ApplicationStateService::notifications(std::int64_t limit) const
{
    // The same clamping as in recent_projects(), with a ceiling of 1000: a limit of 5000 returns
    // at most 1000 rows.
    const std::int64_t bounded = std::clamp<std::int64_t>(limit, 1, 1000);
    return with_database([&](db::Connection& c) {
        std::vector<NotificationRecord> records;
        // Rows of the same millisecond keep their insertion order, newest first.
        for (const auto& row : c.query("SELECT id, at, severity, title, message, module, is_read FROM notifications "
                                       "ORDER BY at DESC, rowid DESC LIMIT ?",
                                       {bounded})) {
            records.push_back({
                .notification_id = row["id"].as_text(),
                .at = row["at"].as_text(),
                .severity = row["severity"].as_text(),
                .title = row["title"].as_text(),
                .message = row["message"].as_text(),
                .module = row["module"].as_text(),
                .read = row["is_read"].as_bool(),
            });
        }
        return records;
    });
}

void ApplicationStateService::mark_all_read()
{
    // Has no WHERE clause, so it covers every stored notification, including those beyond the
    // limit of an earlier notifications() call.
    with_database([](db::Connection& c) { c.execute("UPDATE notifications SET is_read = 1"); });
}

// The key is stored exactly as given, without the normalising and empty check that preferences
// get, so spellings that differ in case are separate entries.
void ApplicationStateService::set_update_state(const QString& key, const nlohmann::ordered_json& value)
{
    const std::string text = write_json(value, JsonWriteOptions{.sort_keys = true, .ensure_ascii = true});
    with_database([&](db::Connection& c) {
        c.execute("INSERT INTO update_state(key, value_json, updated_at) VALUES (?, ?, ?) "
                  "ON CONFLICT(key) DO UPDATE SET value_json = excluded.value_json, updated_at = excluded.updated_at",
                  {key, text, utc_now()});
    });
}

nlohmann::ordered_json ApplicationStateService::update_state() const
{
    return with_database([](db::Connection& c) {
        return key_value_object(c, "SELECT key, value_json FROM update_state ORDER BY key");
    });
}

} // namespace tsvo
