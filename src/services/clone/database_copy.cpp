/*
 * Copies a project's SQLite databases into another folder and gives the copied project an identity
 * of its own. copy_project_databases() goes through the fixed file names and has copy_one() run a
 * backup for each. write_fresh_identity() changes rows in the copied project.db, so it has to come
 * after the copying.
 */
#include "services/clone/database_copy.hpp"

#include <sqlite3.h>

#include <thread>

#include <QUuid>

#include "core/constants.hpp"
#include "database/sqlite_connection.hpp"
#include "database/sqlite_error.hpp"
#include "utilities/time.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

void copy_one(const db::ConnectionFactory& connect, const fs::path& source, const fs::path& target)
{
    db::ConnectionSettings reading;
    reading.busy_timeout_ms = static_cast<int>(connect.timeout_seconds() * 1000.0);
    db::Connection from = db::Connection::open(source, reading);
    db::ConnectionSettings writing;
    writing.create_if_missing = true;
    writing.pragmas = {"synchronous=FULL"};
    db::Connection to = db::Connection::open(target, writing);

    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (backup == nullptr) {
        throw db::SqliteError(sqlite3_extended_errcode(to.handle()), sqlite3_errmsg(to.handle()));
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(reading.busy_timeout_ms);
    int status = SQLITE_OK;
    for (;;) {
        // -1 asks for all remaining pages in one step. The deadline is tested after the step, so
        // one attempt is made even with a time-out of 0; with 5 seconds, a busy or locked database
        // is tried again after pauses of 20 ms until 5000 ms have passed.
        status = sqlite3_backup_step(backup, -1);
        if ((status == SQLITE_BUSY || status == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        break;
    }
    // Finished before the status is judged, so the backup object is released on failure too.
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE) {
        // SQLite leaves backup errors on the target connection; when it holds none, the status of
        // the last step is reported.
        const int code = sqlite3_extended_errcode(to.handle());
        throw db::SqliteError(code != SQLITE_OK ? code : status,
                              code != SQLITE_OK ? sqlite3_errmsg(to.handle()) : sqlite3_errstr(status));
    }
    to.close();
    from.close();
}

} // namespace

void copy_project_databases(const db::ConnectionFactory& connect, const fs::path& source_folder,
                            const fs::path& target_folder, const std::function<void()>& before_each)
{
    for (const std::string_view name : DATABASE_FILENAMES) {
        // A throw here leaves the databases copied so far in the target folder.
        if (before_each) {
            before_each();
        }
        copy_one(connect, source_folder / name, target_folder / name);
    }
}

QString write_fresh_identity(const db::ConnectionFactory& connect, const fs::path& folder, const QString& name)
{
    const QString project_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db::ConnectionSettings settings = connect.settings();
    db::with_connection(folder / "project.db", settings, [&](db::Connection& connection) {
        const auto rewrite = [&](const char* key, const QString& value) {
            // The placeholders are bound in order, value first and key second.
            connection.execute("UPDATE metadata SET value = ? WHERE key = ?",
                               {value, key});
        };
        rewrite("project_id", project_id);
        rewrite("name", name);
        rewrite("created_at", utc_now());
        rewrite("last_opened_at", utc_now());
    });
    return project_id;
}

} // namespace tsvo::clone
