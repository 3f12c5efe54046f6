/*
 * Runs SQL through the SQLite C API and turns its error codes into SqliteError. The execute and
 * query methods prepare a statement, bind its parameters, step it to the end and finalize it.
 * Before a statement that changes data they issue BEGIN if the connection is still in autocommit,
 * so writes gather in one transaction until a commit, a rollback or closing ends it. Scripts go
 * through sqlite3_exec instead, and the transaction calls are built on that path. Whether a
 * transaction is open is asked of SQLite each time, so a BEGIN issued by a script counts as well.
 */
#include "database/sqlite_connection.hpp"

#include <sqlite3.h>

#include <array>
#include <cctype>

namespace tsvo::db {

namespace {

// Finalizes a prepared statement however the call that used it ends.
class Statement {
public:
    // Compiles only the first statement in sql; tail, when given, receives the start of the rest.
    // Blank or comment-only text succeeds but leaves stmt_ null, which is what empty() detects.
    Statement(sqlite3* db, std::string_view sql, const char** tail = nullptr) : db_(db)
    {
        // The explicit length is needed because a string_view may have no terminating zero.
        const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, tail);
        if (rc != SQLITE_OK) {
            throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    bool empty() const { return stmt_ == nullptr; }

    void bind(const Params& params)
    {
        // Checked up front because SQLite would silently read an unbound parameter as NULL.
        const int expected = sqlite3_bind_parameter_count(stmt_);
        if (static_cast<std::size_t>(expected) != params.size()) {
            throw std::invalid_argument("Statement expects " + std::to_string(expected) + " parameters, got "
                                        + std::to_string(params.size()));
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, so params[0] binds to index 1.
            const int index = static_cast<int>(i) + 1;
            int rc = SQLITE_OK;
            const auto& data = params[i].data();
            if (std::holds_alternative<std::monostate>(data)) {
                rc = sqlite3_bind_null(stmt_, index);
            } else if (const auto* v = std::get_if<std::int64_t>(&data)) {
                rc = sqlite3_bind_int64(stmt_, index, *v);
            } else if (const auto* v = std::get_if<double>(&data)) {
                rc = sqlite3_bind_double(stmt_, index, *v);
            } else if (const auto* v = std::get_if<std::string>(&data)) {
                // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the binding
                // doesn't depend on how long params lives.
                rc = sqlite3_bind_text64(stmt_, index, v->data(), v->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else if (const auto* v = std::get_if<Blob>(&data)) {
                rc = sqlite3_bind_blob64(stmt_, index, v->data(), v->size(), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) {
                throw SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            }
        }
    }

    // Steps to the end, collecting rows when asked.
    std::vector<Row> run(bool collect)
    {
        std::vector<Row> rows;
        // One list of column names is shared by all rows of the result instead of being copied
        // into each.
        std::shared_ptr<std::vector<std::string>> names;
        const int columns = sqlite3_column_count(stmt_);
        if (collect && columns > 0) {
            names = std::make_shared<std::vector<std::string>>();
            for (int c = 0; c < columns; ++c) {
                names->emplace_back(sqlite3_column_name(stmt_, c));
            }
        }
        for (;;) {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                throw SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            }
            // Unwanted rows are still stepped through, so the statement reaches its end and a late
            // error is still thrown.
            if (!collect) {
                continue;
            }
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // The type is asked before any value is read, since SQLite leaves it undefined
                // after a conversion. Reading each value as its stored type then avoids converting
                // at all.
                switch (sqlite3_column_type(stmt_, c)) {
                case SQLITE_INTEGER:
                    values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, c)));
                    break;
                case SQLITE_FLOAT:
                    values.emplace_back(sqlite3_column_double(stmt_, c));
                    break;
                case SQLITE_TEXT: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
                    // The byte count is taken after the text pointer was fetched, so it measures
                    // that same UTF-8 text, including any embedded zero bytes.
                    values.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c))));
                    break;
                }
                case SQLITE_BLOB: {
                    // SQLite returns a null pointer for a zero-length blob; with size 0 this gives
                    // an empty Blob, which stays distinct from NULL.
                    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, c));
                    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c));
                    values.emplace_back(Blob(bytes, bytes + size));
                    break;
                }
                default:
                    values.emplace_back();
                    break;
                }
            }
            rows.emplace_back(names, std::move(values));
        }
        return rows;
    }

private:
    // Borrowed from the Connection and used for error details; only stmt_ is owned here.
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The first keyword of a statement, upper-cased, after white space and comments.
std::string first_keyword(std::string_view sql)
{
    // A line "-- note" followed by "  insert into t" skips the comment, then the two spaces, and
    // yields "INSERT". An unclosed block comment runs to the end of the text and yields an empty
    // keyword.
    std::size_t i = 0;
    while (i < sql.size()) {
        // The cast matters because isspace is undefined for negative values, which non-ASCII bytes
        // give where char is signed.
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const auto end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    std::string keyword;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) {
        keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
        ++i;
    }
    return keyword;
}

// Decides whether a statement needs the implicit BEGIN. The read-only test alone would not do,
// because CREATE TABLE also writes and yet must stay in autocommit. It is consulted only for WITH,
// so WITH ... SELECT gives false and WITH ... INSERT gives true.
bool changes_data(std::string_view sql, sqlite3_stmt* stmt)
{
    static constexpr std::array<std::string_view, 4> data_keywords = {"INSERT", "UPDATE", "DELETE", "REPLACE"};
    const std::string keyword = first_keyword(sql);
    for (const auto& candidate : data_keywords) {
        if (keyword == candidate) {
            return true;
        }
    }
    // A common table expression may lead into a data change.
    return keyword == "WITH" && stmt != nullptr && !sqlite3_stmt_readonly(stmt);
}

} // namespace

Connection Connection::open(const std::filesystem::path& file, const ConnectionSettings& settings)
{
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE;
    if (settings.create_if_missing) {
        flags |= SQLITE_OPEN_CREATE;
    }
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that carries the details. Message and code
        // are copied out before the handle is closed; without a handle, only rc is left to
        // describe the failure.
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw SqliteError(code, message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, settings.busy_timeout_ms);
    Connection connection(db, file);
    for (const auto& pragma : settings.pragmas) {
        connection.query("PRAGMA " + pragma);
    }
    return connection;
}

Connection::Connection(Connection&& other) noexcept : db_(other.db_), file_(std::move(other.file_))
{
    // Without this, both objects would close the same handle.
    other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    // Self-assignment would otherwise close the very handle being kept.
    if (this != &other) {
        close();
        db_ = other.db_;
        file_ = std::move(other.file_);
        other.db_ = nullptr;
    }
    return *this;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (db_ != nullptr) {
        // Closing discards an open transaction, which rolls it back.
        sqlite3_close_v2(db_);
        // Makes a second close do nothing and lets in_transaction() answer false afterwards.
        db_ = nullptr;
    }
}

void Connection::execute(std::string_view sql, const Params& params)
{
    // Preparing comes before BEGIN, so a syntax error opens no transaction.
    Statement statement(db_, sql);
    if (statement.empty()) {
        return;
    }
    // Of three INSERTs in a row, the first finds autocommit on and issues BEGIN; the other two
    // find it off and join that transaction.
    if (changes_data(sql, statement.get()) && sqlite3_get_autocommit(db_)) {
        execute_script("BEGIN");
    }
    statement.bind(params);
    statement.run(false);
}

std::vector<Row> Connection::query(std::string_view sql, const Params& params)
{
    Statement statement(db_, sql);
    if (statement.empty()) {
        return {};
    }
    // Needed here too, because a data change with a RETURNING clause is run through query to get
    // its rows.
    if (changes_data(sql, statement.get()) && sqlite3_get_autocommit(db_)) {
        execute_script("BEGIN");
    }
    statement.bind(params);
    return statement.run(true);
}

std::optional<Row> Connection::query_one(std::string_view sql, const Params& params)
{
    // The whole result is collected before the first row is taken, so a broad query is cheaper
    // with LIMIT 1.
    auto rows = query(sql, params);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

void Connection::execute_script(std::string_view sql)
{
    // sqlite3_exec needs zero-terminated text, which the copy provides. It stops at the first
    // failing statement; earlier ones keep their effect unless a surrounding transaction is rolled
    // back.
    const std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // SQLite allocates the error text, so it is copied before being freed.
        std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(db_), message);
    }
}

void Connection::begin_immediate()
{
    // SQLite refuses a BEGIN inside a transaction, so this must precede the first data change.
    // Later changes find autocommit off and add no BEGIN.
    execute_script("BEGIN IMMEDIATE");
}

void Connection::commit()
{
    // Throws when no transaction is open, which is why with_connection asks in_transaction()
    // first.
    execute_script("COMMIT");
}

void Connection::rollback()
{
    // Also throws without an open transaction, as can happen after an error that made SQLite roll
    // back by itself.
    execute_script("ROLLBACK");
}

bool Connection::in_transaction() const
{
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Connection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t Connection::changes() const
{
    // Reads don't reset this count, so after a SELECT it still describes an earlier change.
    return sqlite3_changes64(db_);
}

} // namespace tsvo::db
