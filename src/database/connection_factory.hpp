#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "core/records/project_records.hpp"
#include "database/sqlite_connection.hpp"

namespace tsvo::db {

// Hands out scoped connections to the databases of a project. Engines keep
// a copy and open a fresh connection for every operation; nothing stays open
// between calls.
class ConnectionFactory {
public:
    explicit ConnectionFactory(double timeout_seconds = 30.0);

    double timeout_seconds() const { return timeout_seconds_; }

    // Lock wait, then foreign_keys, busy_timeout, journal_mode and
    // synchronous, in that order. Existing files only.
    ConnectionSettings settings() const;

    // Path of one project database; the name must be one of DATABASE_FILENAMES.
    static std::filesystem::path database_path(const Project& project, std::string_view database_name);

    // Runs fn with a connection to one database of the project, committing
    // when it returns and rolling back when it throws. A vanished database
    // is reported, never silently recreated empty.
    template <typename Fn>
    auto connect(const Project& project, std::string_view database_name, Fn&& fn) const
    {
        return with_connection(database_path(project, database_name), settings(), std::forward<Fn>(fn));
    }

private:
    double timeout_seconds_;
};

} // namespace tsvo::db
