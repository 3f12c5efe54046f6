#pragma once

#include <QString>
#include <QStringList>

namespace tsvo::project_files {

// The path-like strings of a text, normalised, without duplicates, in
// code-point order: absolute POSIX paths of at least two components
// (also written as file:/// URLs) and drive-letter paths with
// backslashes. A component holds no white space, quote, angle bracket,
// vertical bar or NUL, so a path with a space is cut there. Results that
// are empty or end in a separator are dropped. A hand-written scanner in
// one pass, linear in the text whatever it holds.
QStringList extract_path_tokens(const QString& text);

// A reference as found, made comparable: white space, then double quotes,
// then single quotes trimmed from both ends; percent escapes decoded
// (UTF-8); a "file:" URL reduced to its path (the text kept when that is
// empty); every pair of backslashes turned into one "/".
QString normalize_reference(const QString& reference);

} // namespace tsvo::project_files
