#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include <QString>

#include "database/connection_factory.hpp"

namespace tsvo::clone {

// Copies the seven project databases, in their fixed order, from the
// project's .tsvo folder into `target_folder` with SQLite's online backup:
// a consistent snapshot of each even while others write to it, waiting up
// to the factory's busy time-out for a writer to finish. Each copy gets a
// fresh pair of connections, closed before the next begins, and is synced
// to disk. `before_each` runs before every database (it may throw to stop).
void copy_project_databases(const db::ConnectionFactory& connect, const std::filesystem::path& source_folder,
                            const std::filesystem::path& target_folder, const std::function<void()>& before_each);

// Gives the copied project.db in `folder` an identity of its own in one
// committed transaction: a new random project id, `name`, and the current
// time as creation and last opening. Only rows that exist are rewritten.
// Returns the new project id.
QString write_fresh_identity(const db::ConnectionFactory& connect, const std::filesystem::path& folder,
                             const QString& name);

} // namespace tsvo::clone
