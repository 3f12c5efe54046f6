#pragma once

#include <functional>

#include <QString>

#include "core/ordered_map.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::health {

// Every project database, in the usual order, mapped to the first row of
// SQLite's integrity check ("ok" when intact). A database SQLite finds
// corrupt or not a database at all has that error's message as its result;
// any other failure (busy, I/O, a missing file) reaches the caller.
// `checkpoint` runs before each database.
OrderedMap<QString> check_database_integrity(const db::ConnectionFactory& connect, const Project& project,
                                             const std::function<void()>& checkpoint);

} // namespace tsvo::health
