#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <iosfwd>
#include <vector>

#include <QCommandLineParser>

#include <nlohmann/json.hpp>

#include "application/application_container.hpp"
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

// Where the program keeps its application-wide state; tests point it at a
// temporary folder.
struct Environment {
    std::optional<std::filesystem::path> data_root;
};

// What a running subcommand works with: its output streams and the
// application container, built on first use.
class Context {
public:
    Context(std::ostream& out, std::ostream& err, Environment environment);
    ~Context();

    std::ostream& out;
    std::ostream& err;

    ApplicationContainer& container();

    // The project in the folder given as first positional argument, checked
    // and brought up to date, without recording an opening: for subcommands
    // that only use an engine on it.
    Project project(const QCommandLineParser& parser);

private:
    Environment environment_;
    std::unique_ptr<ApplicationContainer> container_;
};

// One `tsvo` subcommand: how it declares its options and what it does with them.
struct Command {
    QString name;
    QString summary;
    // Positional arguments as shown in the usage line, e.g. "FOLDER"; a
    // last one ending in "..." ("FILE...") takes one or more arguments.
    QStringList positionals;
    std::function<void(QCommandLineParser&)> declare_options;
    std::function<int(const QCommandLineParser&, Context&)> run;
};

const std::vector<Command>& all_commands();

// A subcommand "NAME FOLDER [--limit N] [--json]" that opens the project
// quietly and prints the records list(container, project, limit) returns.
using ProjectListing =
    std::function<nlohmann::ordered_json(ApplicationContainer&, const Project&, std::int64_t limit)>;
Command project_listing_command(const QString& name, const QString& summary, const QString& limit_help,
                                std::int64_t default_limit, ProjectListing list);

// A positional argument as the path it names, byte for byte (see
// native_arguments()).
std::filesystem::path path_argument(const QCommandLineParser& parser, qsizetype index);
// The first positional argument, a folder, as a path.
std::filesystem::path folder_argument(const QCommandLineParser& parser);

// A whole-number option; absent gives the fallback, anything else a UsageError.
std::int64_t int_option(const QCommandLineParser& parser, const QString& name, std::int64_t fallback);

// The catalogue identifier of a preset given by name or identifier
// ("Color Only", "color_only", "color-only"); any other text is a UsageError.
QString preset_argument(const QString& text);

} // namespace tsvo::cli
