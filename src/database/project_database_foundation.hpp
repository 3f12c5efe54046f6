#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <QString>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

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

    double timeout_seconds() const { return factory_.timeout_seconds(); }

    // The connection factory every engine receives.
    const ConnectionFactory& connection_factory() const { return factory_; }

    template <typename Fn>
    auto connect(const Project& project, std::string_view database_name, Fn&& fn) const
    {
        return factory_.connect(project, database_name, std::forward<Fn>(fn));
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

    ConnectionFactory factory_;
    FoundationSeams seams_;
};

} // namespace tsvo::db
