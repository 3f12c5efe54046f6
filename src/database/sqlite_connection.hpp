#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <string_view>
#include <vector>

#include "database/sqlite_error.hpp"
#include "database/sqlite_value.hpp"

struct sqlite3;

namespace tsvo::db {

// How a connection is opened and which pragmas it runs, in order.
struct ConnectionSettings {
    bool create_if_missing = false;
    int busy_timeout_ms = 30000;
    // Pragmas run right after opening, each as "PRAGMA <text>".
    std::vector<std::string> pragmas;

    bool operator==(const ConnectionSettings&) const = default;
};

// One open SQLite connection, used on one thread only.
//
// A transaction begins lazily: a deferred BEGIN is issued right before the
// first statement that changes data (INSERT, UPDATE, DELETE, REPLACE).
// Reads, schema statements and pragmas run in autocommit, so VACUUM,
// journal-mode changes and the backup API keep working inside a scope.
class Connection {
public:
    static Connection open(const std::filesystem::path& file, const ConnectionSettings& settings);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one statement, discarding any rows.
    void execute(std::string_view sql, const Params& params = {});
    // Runs one statement and returns every row.
    std::vector<Row> query(std::string_view sql, const Params& params = {});
    // The first row, if any.
    std::optional<Row> query_one(std::string_view sql, const Params& params = {});
    // Runs several statements separated by ";" with no parameters and no
    // implicit transaction (schema scripts).
    void execute_script(std::string_view sql);

    // Takes the write lock at once; used where a read and a write must be atomic.
    void begin_immediate();
    void commit();
    void rollback();
    bool in_transaction() const;

    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;
    sqlite3* handle() const { return db_; }
    const std::filesystem::path& file() const { return file_; }

    // Closes now; errors from closing are reported. Safe to call twice.
    void close();

private:
    Connection(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

// Runs fn on a fresh connection: commits after it returns (a commit error
// reaches the caller), rolls back and rethrows on any exception, and always
// closes the connection.
template <typename Fn>
auto with_connection(const std::filesystem::path& file, const ConnectionSettings& settings, Fn&& fn)
    -> decltype(fn(std::declval<Connection&>()))
{
    Connection connection = Connection::open(file, settings);
    try {
        if constexpr (std::is_void_v<decltype(fn(connection))>) {
            fn(connection);
            if (connection.in_transaction()) {
                connection.commit();
            }
            connection.close();
        } else {
            auto result = fn(connection);
            if (connection.in_transaction()) {
                connection.commit();
            }
            connection.close();
            return result;
        }
    } catch (...) {
        if (connection.in_transaction()) {
            try {
                connection.rollback();
            } catch (...) {
                // The original failure is what the caller needs to see.
            }
        }
        throw;
    }
}

} // namespace tsvo::db
