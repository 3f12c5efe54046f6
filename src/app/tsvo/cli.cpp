/*
 * Takes the command line from raw arguments to an exit status. native_arguments converts argv,
 * apply_data_root strips the shared `--data-root` option and exports the folder through the
 * environment, and run finds the subcommand, parses its options and calls it. apply_data_root has
 * to come before run, because run declares no such option itself, and before application state is
 * first looked up. Output asked for goes to out and complaints go to err, with the status
 * returned, not passed to exit().
 */
#include <algorithm>
#include "cli.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "utilities/logging/storage_root.hpp"

namespace tsvo::cli {

namespace {

void print_overview(std::ostream& out)
{
    out << "Usage: tsvo SUBCOMMAND [OPTIONS]\n\n"
           "Drives Tessivar Production Vexo projects from the command line.\n\n"
           "Subcommands:\n";
    // Names padded to the longest, so every summary starts in one column.
    qsizetype width = 0;
    // A first pass finds the width and a second prints. With a longest name of 14 characters,
    // names are padded to 16, which leaves two spaces before the summary.
    for (const auto& command : all_commands()) {
        width = std::max(width, command.name.size());
    }
    for (const auto& command : all_commands()) {
        out << "  " << command.name.leftJustified(width + 2).toStdString() << command.summary.toStdString() << "\n";
    }
    out << "\nEvery subcommand also takes --data-root DIR: keep application state (recent projects,\n"
           "preferences, notifications, the log and saved templates) in DIR instead of beside the program.\n"
           "\nRun 'tsvo SUBCOMMAND --help' for the options of one subcommand.\n"
           "Exit status: 0 success, 1 refused or failed (message on stderr), 2 bad usage.\n";
}

// For a command `clone` with SOURCE and DEST this gives "tsvo clone SOURCE DEST [OPTIONS]".
QString usage_line(const Command& command)
{
    return "tsvo " + command.name + (command.positionals.isEmpty() ? "" : " " + command.positionals.join(' '))
           + " [OPTIONS]";
}

// A last positional written "NAME..." takes one or more arguments; every
// other positional exactly one.
bool positional_count_fits(const Command& command, qsizetype given)
{
    const qsizetype declared = command.positionals.size();
    // The size test comes first because back() must not be called on an empty list. FOLDER
    // SOURCE... declares two, so one argument is refused while two or more are accepted.
    if (declared > 0 && command.positionals.back().endsWith("...")) {
        return given >= declared;
    }
    return given == declared;
}

} // namespace

int run(const QStringList& arguments, std::ostream& out, std::ostream& err, const Environment& environment)
{
    if (arguments.isEmpty()) {
        print_overview(err);
        return EXIT_USAGE;
    }
    const QString first = arguments.front();
    if (first == "--help" || first == "-h" || first == "help") {
        print_overview(out);
        return EXIT_OK;
    }
    // A subcommand's name may have several words ("serial next"); the
    // longest name the arguments start with wins.
    const Command* command = nullptr;
    qsizetype name_words = 0;
    for (const auto& candidate : all_commands()) {
        const QStringList words = candidate.name.split(' ');
        // `assign preview proj card` matches the two words of "assign preview", so name_words
        // becomes 2 and only `proj card` reaches the parser. With fewer arguments than words,
        // mid() returns a shorter list and the comparison fails.
        if (words.size() > name_words && arguments.mid(0, words.size()) == words) {
            command = &candidate;
            name_words = words.size();
        }
    }
    if (command == nullptr) {
        err << "tsvo: unknown subcommand '" << first.toStdString() << "'. Run 'tsvo --help'.\n";
        return EXIT_USAGE;
    }
    const QString name = command->name;

    QCommandLineParser parser;
    parser.setApplicationDescription(command->summary);
    // Makes `-json` mean `--json` instead of the separate letters j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help_option({"h", "help"}, "Show this help.");
    parser.addOption(help_option);
    if (command->declare_options) {
        command->declare_options(parser);
    }
    // QCommandLineParser expects the program name first.
    QStringList argv = arguments.mid(name_words);
    argv.prepend("tsvo " + name);
    // parse() reports errors by its return value, whereas QCommandLineParser::process() would
    // print them and end the program.
    if (!parser.parse(argv)) {
        err << "tsvo " << name.toStdString() << ": " << parser.errorText().toStdString() << "\n"
            << "Usage: " << usage_line(*command).toStdString() << "\n";
        return EXIT_USAGE;
    }
    // Tested before the positionals are counted, so `--help` works without them. An unknown option
    // has already been refused above, even next to `--help`.
    if (parser.isSet(help_option)) {
        out << "Usage: " << usage_line(*command).toStdString() << "\n\n" << command->summary.toStdString() << "\n";
        QString options = parser.helpText();
        // Qt's help text opens with its own usage line and the description, both already printed
        // here, so it is cut at the options heading. If that heading is not found, the text is
        // kept whole.
        const auto at = options.indexOf("Options:");
        options = at >= 0 ? options.mid(at) : options;
        out << "\n" << options.toStdString() << (options.endsWith('\n') ? "" : "\n");
        return EXIT_OK;
    }
    if (!positional_count_fits(*command, parser.positionalArguments().size())) {
        err << "tsvo " << name.toStdString() << ": expected " << command->positionals.join(' ').toStdString()
            << "\nUsage: " << usage_line(*command).toStdString() << "\n";
        return EXIT_USAGE;
    }

    Context context(out, err, environment);
    try {
        return command->run(parser, context);
    } catch (const UsageError& error) {
        err << "tsvo " << name.toStdString() << ": " << error.what() << "\n"
            << "Usage: " << usage_line(*command).toStdString() << "\n";
        return EXIT_USAGE;
    } catch (const std::exception& error) {
        // Operator-facing refusals, and system or database failures, are
        // reported by their own message, unchanged.
        err << error.what() << "\n";
        return EXIT_REFUSED;
    }
}

std::optional<int> apply_data_root(QStringList& arguments, std::ostream& err)
{
    const QString option = QStringLiteral("--data-root");
    std::optional<QString> chosen;
    // The index advances only past arguments that stay, since a removal moves the next one into
    // place. The last occurrence wins: `--data-root a recent --data-root=b` leaves `recent` and
    // chooses b.
    for (qsizetype i = 0; i < arguments.size();) {
        const QString& argument = arguments[i];
        if (argument == option) {
            if (i + 1 >= arguments.size()) {
                err << "tsvo: --data-root expects a folder\n";
                return EXIT_USAGE;
            }
            chosen = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (argument.startsWith(option + '=')) {
            // The value is copied out before the removal, because argument refers into the list
            // being changed.
            chosen = argument.mid(option.size() + 1);
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    // `--data-root=` arrives here with an empty value, which the optional keeps apart from the
    // option not being given.
    if (chosen->isEmpty()) {
        err << "tsvo: --data-root expects a folder\n";
        return EXIT_USAGE;
    }
    std::error_code error;
    // Made absolute so that the folder stays the same if the working directory changes or a
    // started program runs elsewhere. From /work, `state/../app` becomes /work/app.
    const std::filesystem::path folder = std::filesystem::absolute(native_bytes(*chosen), error).lexically_normal();
    if (!error) {
        // The return value is not needed: it is false for a folder that already exists, and
        // failures arrive in error.
        std::filesystem::create_directories(folder, error);
    }
    if (error || !std::filesystem::is_directory(folder)) {
        err << "The application state folder " << folder.string() << " cannot be used: "
            << (error ? error.message() : std::string("it is not a folder")) << ".\n";
        return EXIT_REFUSED;
    }
    ::setenv(logging::DATA_ROOT_VARIABLE, folder.c_str(), 1);
    return std::nullopt;
}

QStringList native_arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(text_from_native_bytes(argv[i]));
    }
    return arguments;
}

} // namespace tsvo::cli
