/*
 * Wraps one SQLite statement: the constructor compiles it, the bind calls fill its parameters, and
 * run() or step() executes it. Both reset the statement when it ends or fails, while a row
 * returned by step() keeps it active until reset() or a further step. Bound values survive a
 * reset, so a caller rebinds what has changed before the next run.
 */
#include "services/scan/prepared_statement.hpp"

#include <sqlite3.h>

#include "database/sqlite_error.hpp"

namespace tsvo::scan {

PreparedStatement::PreparedStatement(sqlite3* db, std::string_view sql) : db_(db)
{
    // On failure SQLite leaves the statement null, so the throw leaks nothing although the
    // destructor will not run.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement_,
                           nullptr)
        != SQLITE_OK) {
        fail();
    }
}

PreparedStatement::~PreparedStatement()
{
    sqlite3_finalize(statement_);
}

void PreparedStatement::fail() const
{
    // The code and message belong to the connection's latest call, so this must run before
    // anything else uses the connection.
    throw db::SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

void PreparedStatement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        fail();
    }
}

void PreparedStatement::bind(int index, double value)
{
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) {
        fail();
    }
}

void PreparedStatement::bind(int index, std::string_view text, bool stable)
{
    // An empty view may have no data pointer, which SQLite would bind as NULL.
    const char* data = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes during this call; SQLITE_STATIC keeps just the
    // pointer.
    if (sqlite3_bind_text64(statement_, index, data, text.size(), stable ? SQLITE_STATIC : SQLITE_TRANSIENT,
                            SQLITE_UTF8)
        != SQLITE_OK) {
        fail();
    }
}

void PreparedStatement::bind_null(int index)
{
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
        fail();
    }
}

std::int64_t PreparedStatement::run()
{
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(statement_);
    }
    if (rc != SQLITE_DONE) {
        // The error code is read before reset, which may replace it.
        const db::SqliteError error(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        sqlite3_reset(statement_);
        throw error;
    }
    sqlite3_reset(statement_);
    // SQLite counts the latest INSERT, UPDATE or DELETE on the connection, so the number has a
    // meaning only for such a statement.
    return sqlite3_changes64(db_);
}

bool PreparedStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        const db::SqliteError error(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        sqlite3_reset(statement_);
        throw error;
    }
    sqlite3_reset(statement_);
    return false;
}

std::int64_t PreparedStatement::column_int(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::string_view PreparedStatement::column_text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) {
        return {};
    }
    // The length is read after the text, since fetching the text may convert the value to UTF-8.
    // The view ends with the next step or reset.
    return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool PreparedStatement::column_is_null(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

void PreparedStatement::reset()
{
    sqlite3_reset(statement_);
}

} // namespace tsvo::scan
