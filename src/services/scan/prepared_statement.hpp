#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tsvo::scan {

// One SQLite statement prepared once and run many times on the hot path of
// a scan, with parameters bound straight from UTF-8 bytes. Errors throw
// db::SqliteError. Each run resets the statement, so a read never keeps
// its read lock once the row has been taken.
class PreparedStatement {
public:
    PreparedStatement(sqlite3* db, std::string_view sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // Parameter indexes start at 1. Text is copied only if asked: `stable`
    // text must outlive the next step.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text, bool stable = false);
    void bind_null(int index);

    // Steps to completion, discarding rows; returns the rows changed.
    std::int64_t run();

    // Steps once: true with a row to read through the column accessors,
    // false at the end. Call reset() when done with the row.
    bool step();
    std::int64_t column_int(int column) const;
    std::string_view column_text(int column) const;
    bool column_is_null(int column) const;
    void reset();

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace tsvo::scan
