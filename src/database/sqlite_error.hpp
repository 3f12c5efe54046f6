#pragma once

#include <stdexcept>
#include <string>

namespace tsvo::db {

// A failure reported by SQLite. what() is SQLite's own message, unchanged,
// so it can be shown to the operator as it stands.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int extended_code, const std::string& message)
        : std::runtime_error(message), extended_code_(extended_code)
    {
    }

    int code() const { return extended_code_ & 0xff; }
    int extended_code() const { return extended_code_; }
    bool is_busy() const;

private:
    int extended_code_;
};

} // namespace tsvo::db
