#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <iosfwd>
#include <vector>

#include <QCommandLineParser>

#include "database/project_database_foundation.hpp"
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

// A project opened from the folder given as first positional argument,
// with the foundation whose connection factory its engines use.
struct OpenedProject {
    db::ProjectDatabaseFoundation foundation;
    Project project;
};
OpenedProject open_project(const QCommandLineParser& parser);

// The first positional argument, a folder, as a path.
std::filesystem::path folder_argument(const QCommandLineParser& parser);

// A whole-number option; absent gives the fallback, anything else a UsageError.
std::int64_t int_option(const QCommandLineParser& parser, const QString& name, std::int64_t fallback);

} // namespace tsvo::cli
