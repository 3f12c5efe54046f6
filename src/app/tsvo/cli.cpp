#include "cli.hpp"

#include <exception>
#include <ostream>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/native_bytes.hpp"

namespace tsvo::cli {

namespace {

void print_overview(std::ostream& out)
{
    out << "Usage: tsvo SUBCOMMAND [OPTIONS]\n\n"
           "Drives Tessivar Production Vexo projects from the command line.\n\n"
           "Subcommands:\n";
    for (const auto& command : all_commands()) {
        out << "  " << command.name.leftJustified(18).toStdString() << command.summary.toStdString() << "\n";
    }
    out << "\nRun 'tsvo SUBCOMMAND --help' for the options of one subcommand.\n"
           "Exit status: 0 success, 1 refused or failed (message on stderr), 2 bad usage.\n";
}

QString usage_line(const Command& command)
{
    return "tsvo " + command.name + (command.positionals.isEmpty() ? "" : " " + command.positionals.join(' '))
           + " [OPTIONS]";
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
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help_option({"h", "help"}, "Show this help.");
    parser.addOption(help_option);
    if (command->declare_options) {
        command->declare_options(parser);
    }
    // QCommandLineParser expects the program name first.
    QStringList argv = arguments.mid(name_words);
    argv.prepend("tsvo " + name);
    if (!parser.parse(argv)) {
        err << "tsvo " << name.toStdString() << ": " << parser.errorText().toStdString() << "\n"
            << "Usage: " << usage_line(*command).toStdString() << "\n";
        return EXIT_USAGE;
    }
    if (parser.isSet(help_option)) {
        out << "Usage: " << usage_line(*command).toStdString() << "\n\n" << command->summary.toStdString() << "\n";
        QString options = parser.helpText();
        const auto at = options.indexOf("Options:");
        options = at >= 0 ? options.mid(at) : options;
        out << "\n" << options.toStdString() << (options.endsWith('\n') ? "" : "\n");
        return EXIT_OK;
    }
    if (parser.positionalArguments().size() != command->positionals.size()) {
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

QStringList native_arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(text_from_native_bytes(argv[i]));
    }
    return arguments;
}

} // namespace tsvo::cli
