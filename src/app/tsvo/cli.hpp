#pragma once

#include <iosfwd>

#include <QStringList>

#include "command.hpp"

namespace tsvo::cli {

// Runs the command line with the given arguments (without the program name)
// and returns the exit status. Nothing here calls exit(), so tests drive it directly.
int run(const QStringList& arguments, std::ostream& out, std::ostream& err, const Environment& environment = {});

} // namespace tsvo::cli
