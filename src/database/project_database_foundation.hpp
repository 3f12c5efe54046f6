#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <QString>

#include "core/records/project_records.hpp"
#include "database/sqlite_connection.hpp"

namespace tsvo::db {

// Points where tests replace a step that cannot fail on its own here
// (a full disk, a folder the process may not enter while running as root).
struct FoundationSeams {
    // Brings one freshly opened database to the current schema.
    std::function<void(Connection&, std::string_view database_name)> initialize;
    // True when the process may read, write and enter the folder.
    std::function<bool(const std::filesystem::path&)> can_access;
};

// Owns the on-disk project format: creates the hidden .tsvo directory with
// its seven databases atomically, validates and opens it, and hands out
// scoped connections to its databases.
class ProjectDatabaseFoundation {
public:
    explicit ProjectDatabaseFoundation(double timeout_seconds = 30.0, FoundationSeams seams = {});

    double timeout_seconds() const { return timeout_seconds_; }

    // The settings every connection to a project database is opened with.
    ConnectionSettings connection_settings() const;

    // Path of one project database; the name must be one of DATABASE_FILENAMES.
    static std::filesystem::path database_path(const Project& project, std::string_view database_name);

    // Runs fn with a connection to one database of the project, committing
    // when it returns and rolling back when it throws. The file must exist:
    // a vanished database is reported, never silently recreated empty.
    template <typename Fn>
    auto connect(const Project& project, std::string_view database_name, Fn&& fn) const
    {
        return with_connection(database_path(project, database_name), connection_settings(),
                               std::forward<Fn>(fn));
    }

    Project create(const std::filesystem::path& root, const QString& name) const;
    Project open(const std::filesystem::path& root) const;
    void validate(const std::filesystem::path& root) const;

private:
    std::filesystem::path resolve_folder(const std::filesystem::path& root) const;
    void require_access(const std::filesystem::path& folder) const;
    void build_staging(const std::filesystem::path& staging, const QString& project_id, const QString& name,
                       const QString& created_at) const;
    void upgrade_databases(const std::filesystem::path& vexo_root) const;

    double timeout_seconds_;
    FoundationSeams seams_;
};

} // namespace tsvo::db
