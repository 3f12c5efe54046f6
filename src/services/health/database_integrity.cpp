/*
 * Runs SQLite's own check on each project database in turn and keeps damage as a result, so one
 * corrupt database does not stop the others from being checked.
 */
#include "services/health/database_integrity.hpp"

#include <sqlite3.h>

#include "core/constants.hpp"

namespace tsvo::health {

OrderedMap<QString> check_database_integrity(const db::ConnectionFactory& connect, const Project& project,
                                             const std::function<void()>& checkpoint)
{
    OrderedMap<QString> results;
    for (const std::string_view name : DATABASE_FILENAMES) {
        if (checkpoint) {
            checkpoint();
        }
        QString result;
        try {
            result = connect.connect(project, name, [](db::Connection& c) {
                const std::optional<db::Row> first = c.query_one("PRAGMA integrity_check");
                return first ? (*first)[0].as_text() : QStringLiteral("ok");
            });
        } catch (const db::SqliteError& error) {
            // Only these two codes describe the database's content; other errors say nothing about
            // its integrity and are thrown on.
            if (error.code() != SQLITE_CORRUPT && error.code() != SQLITE_NOTADB) {
                throw;
            }
            result = QString::fromUtf8(error.what());
        }
        // Healthy databases are stored too, because the scoring needs their total number.
        results.insert_or_assign(QString::fromUtf8(name.data(), qsizetype(name.size())), result);
    }
    return results;
}

} // namespace tsvo::health
