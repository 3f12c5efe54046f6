#pragma once

#include <QString>

namespace tsvo {

// The login name of the effective user, from the password database (never
// from environment variables). The numeric uid as text when the user has
// no entry.
QString os_user_name();

// The machine's host name, or "Unknown Machine" when it has none.
QString host_name();

} // namespace tsvo
