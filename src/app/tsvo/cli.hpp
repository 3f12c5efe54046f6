#pragma once

#include <iosfwd>
#include <optional>

#include <QStringList>

#include "command.hpp"

namespace tsvo::cli {

// Runs the command line with the given arguments (without the program name)
// and returns the exit status. Nothing here calls exit(), so tests drive it directly.
int run(const QStringList& arguments, std::ostream& out, std::ostream& err, const Environment& environment = {});

// Takes the option every subcommand accepts, `--data-root DIR` (or
// `--data-root=DIR`), out of the arguments: DIR, created when missing,
// becomes the application state folder (recent projects, preferences,
// notifications, the log and saved templates) in place of the
// installation's, for this process and the programs it starts. Returns the
// exit status when the option cannot be used (bad usage, or a folder that
// cannot be created, with the message on err); nothing when the run goes on.
std::optional<int> apply_data_root(QStringList& arguments, std::ostream& err);

// The program's arguments (without the program name) as text that keeps
// their exact bytes: a path named in bytes that are not UTF-8 still names
// the same file when path_argument() turns it back.
QStringList native_arguments(int argc, char** argv);

} // namespace tsvo::cli
