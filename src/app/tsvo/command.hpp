#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace tsvo::cli {

// Exit statuses shared by every subcommand.
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_REFUSED = 1,   // the operation was refused or failed; the message is on stderr
    EXIT_USAGE = 2,     // the command line itself was wrong
};

// Thrown by a subcommand when its arguments do not make sense.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Output {
    std::ostream& out;
    std::ostream& err;
};

// One `tsvo` subcommand: how it declares its options and what it does with them.
struct Command {
    QString name;
    QString summary;
    // Positional arguments as shown in the usage line, e.g. "FOLDER".
    QStringList positionals;
    std::function<void(QCommandLineParser&)> declare_options;
    std::function<int(const QCommandLineParser&, Output&)> run;
};

const std::vector<Command>& all_commands();

} // namespace tsvo::cli
