#pragma once

#include <string_view>

#include "database/sqlite_connection.hpp"

namespace tsvo::db {

// The complete definition of one project database (every table, then every
// index), as a script of "IF NOT EXISTS" statements that serves both for
// creating a new file and for upgrading an existing one.
// Throws std::invalid_argument for a name that is not a project database.
std::string_view schema_script(std::string_view database_name);

// Brings one open project database to the current schema: runs its script,
// adds the columns that older files may lack, and sets the user version.
// The caller commits and closes the connection.
void initialize_schema(Connection& connection, std::string_view database_name);

} // namespace tsvo::db
