/*
 * Turns one timeout into the settings shared by project database connections, and maps known
 * database names to paths inside the hidden project directory.
 */
#include "database/connection_factory.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/constants.hpp"

namespace tsvo::db {

ConnectionFactory::ConnectionFactory(double timeout_seconds) : timeout_seconds_(timeout_seconds) {}

ConnectionSettings ConnectionFactory::settings() const
{
    // 30.0 seconds becomes 30000; fractions of a millisecond are cut off.
    const int timeout_ms = static_cast<int>(timeout_seconds_ * 1000.0);
    ConnectionSettings settings;
    settings.create_if_missing = false;
    settings.busy_timeout_ms = timeout_ms;
    // SQLite keeps foreign_keys and busy_timeout per connection, so they have to be set again on
    // each one.
    settings.pragmas = {
        "foreign_keys=ON",
        "busy_timeout=" + std::to_string(timeout_ms),
        "journal_mode=DELETE",
        "synchronous=FULL",
    };
    return settings;
}

std::filesystem::path ConnectionFactory::database_path(const Project& project, std::string_view database_name)
{
    // An unlisted name throws before a path is built from it.
    if (std::find(DATABASE_FILENAMES.begin(), DATABASE_FILENAMES.end(), database_name) == DATABASE_FILENAMES.end()) {
        throw std::invalid_argument("Unknown project database: " + std::string(database_name));
    }
    return project.vexo_root() / std::string(database_name);
}

} // namespace tsvo::db
