#pragma once

#include <iosfwd>

#include <QStringList>

#include "command.hpp"

namespace tsvo::cli {

// Runs the command line with the given arguments (without the program name)
// and returns the exit status. Nothing here calls exit(), so tests drive it directly.
int run(const QStringList& arguments, std::ostream& out, std::ostream& err, const Environment& environment = {});

// The program's arguments (without the program name) as text that keeps
// their exact bytes: a path named in bytes that are not UTF-8 still names
// the same file when path_argument() turns it back.
QStringList native_arguments(int argc, char** argv);

} // namespace tsvo::cli
