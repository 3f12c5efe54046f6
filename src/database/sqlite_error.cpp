/*
 * Recognizes lock conflicts by primary result code, so extended code 517 (517 & 0xff = 5) counts
 * as SQLITE_BUSY.
 */
#include "database/sqlite_error.hpp"

#include <sqlite3.h>

namespace tsvo::db {

bool SqliteError::is_busy() const
{
    return code() == SQLITE_BUSY || code() == SQLITE_LOCKED;
}

} // namespace tsvo::db
