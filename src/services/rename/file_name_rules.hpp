#pragma once

#include <optional>

#include <QString>

namespace tsvo::rename {

// Why a proposed file name cannot be used on every workstation of a
// production, or nothing when it can. The name is judged trimmed; the
// first rule it breaks gives the message: not a name at all, path
// characters, not portable (ends with a blank or a dot, control
// characters), reserved by Windows (on every system), too long (over 240
// bytes of UTF-8).
std::optional<QString> file_name_problem(const QString& name);

} // namespace tsvo::rename
