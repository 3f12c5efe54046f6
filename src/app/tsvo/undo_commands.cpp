/*
 * Builds the undo, redo and time-machine commands, which reverse or reapply work recorded in a
 * project. Each builder returns a Command made of a name, help text, positional arguments, a
 * callback that declares options and a callback that runs. The running callback takes the project
 * from the context, calls the rename or time machine service inside an InterruptibleRun, and
 * prints the resulting serials once that object is gone. The two callbacks share no variables:
 * what was declared reaches the run only through the parser, so option names must match in both.
 */
#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "rename_output.hpp"
#include "services/rename_service.hpp"
#include "services/time_machine_service.hpp"

namespace tsvo::cli {

namespace {

// The scope has a declared default, so value("scope") yields "project" even when the option is
// absent, while isSet("scope") stays false. The commands rely on that difference to tell a typed
// scope from the default one.
void declare_scope(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption("scope", "project (default), department, folder or file.", "SCOPE",
                                        "project"));
    parser.addOption(QCommandLineOption(
        "selector", "The project-relative file, folder or department folder of a narrower scope.", "PATH"));
}

// Keeps an absent selector apart from an empty one: without the option the result is nullopt, with
// --selector "" it is an optional holding an empty string.
std::optional<QString> selector_option(const QCommandLineParser& parser)
{
    return parser.isSet("selector") ? std::optional(parser.value("selector")) : std::nullopt;
}

} // namespace

Command undo_command()
{
    return Command{
        "undo",
        "Reverse the latest reversible operation, or with --serial one operation (whole or within a scope); "
        "prints the serial of the undo operation.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("serial", "The operation to reverse.", "SERIAL"));
            declare_scope(parser);
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            // undo_latest takes neither scope nor selector, so without --serial they would be
            // dropped silently and more undone than was asked for. Even --scope project is refused
            // here, although it equals the default.
            if (!parser.isSet("serial") && (parser.isSet("selector") || parser.isSet("scope"))) {
                throw UsageError("--scope and --selector need --serial");
            }
            const Project project = context.project(parser);
            const RenameService& service = *context.container().rename;
            QString serial;
            {
                // The braces end the run before anything is printed, and the serial is declared
                // outside them to outlive it. Nothing after the block may use run.callbacks.
                InterruptibleRun run(context.err);
                // With only --serial S given, the call becomes undo_operation(project, S,
                // "project", nullopt, ...), which is the whole operation.
                serial = parser.isSet("serial")
                             ? service.undo_operation(project, parser.value("serial"), parser.value("scope"),
                                                      selector_option(parser), run.callbacks)
                             : service.undo_latest(project, run.callbacks);
            }
            print_operation(parser, context, project, serial);
            return EXIT_OK;
        },
    };
}

Command redo_command()
{
    return Command{
        "redo",
        "Reapply the latest undone operation; prints the serial of the redo operation.",
        {"FOLDER"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            QString serial;
            {
                // Same lifetime rule as in undo. If redo_latest throws, printing is skipped, so a
                // serial appears only for a redo that returned normally.
                InterruptibleRun run(context.err);
                serial = context.container().rename->redo_latest(project, run.callbacks);
            }
            print_operation(parser, context, project, serial);
            return EXIT_OK;
        },
    };
}

Command time_machine_command()
{
    return Command{
        "time-machine",
        "List the project's checkpoints, newest first, or with --restore return the project (or a scope of it) "
        "to the state right after one; prints each undo serial.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            // The number 250 stands in the help text, in this default and in the int_option call
            // below; change them together.
            parser.addOption(QCommandLineOption("limit", "List at most this many (default 250).", "N", "250"));
            parser.addOption(QCommandLineOption("restore", "The operation serial of the checkpoint to return to.",
                                                "SERIAL"));
            declare_scope(parser);
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const TimeMachineService& service = *context.container().time_machine;
            // Without --restore the command only lists checkpoints. A typed scope or selector
            // would have no effect on that list, so it is refused.
            if (!parser.isSet("restore")) {
                if (parser.isSet("scope") || parser.isSet("selector")) {
                    throw UsageError("--scope and --selector need --restore");
                }
                const std::int64_t limit = int_option(parser, "limit", 250);
                print_records(context.out, records_json(service.checkpoints(project, limit)), parser.isSet("json"));
                return EXIT_OK;
            }
            const QString checkpoint = parser.value("restore");
            const QString scope = parser.value("scope");
            const auto selector = selector_option(parser);
            QStringList undos;
            {
                // The list of undos outlives this block because both output forms read it after
                // the run has ended.
                InterruptibleRun run(context.err);
                undos = service.restore_to(project, checkpoint, scope, selector, run.callbacks);
            }
            // JSON repeats the request beside the result. An absent selector becomes null, since a
            // default-constructed json value is null, so the key is present either way. When
            // nothing was undone, JSON shows an empty array and the text form prints nothing.
            if (parser.isSet("json")) {
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const QString& serial : undos) {
                    list.push_back(serial.toStdString());
                }
                print_records(context.out,
                              nlohmann::ordered_json{{"checkpoint", checkpoint.toStdString()},
                                                     {"scope", scope.toStdString()},
                                                     {"selector", selector ? nlohmann::ordered_json(
                                                                                 selector->toStdString())
                                                                           : nlohmann::ordered_json()},
                                                     {"undo_operations", list}},
                              true);
            } else {
                for (const QString& serial : undos) {
                    context.out << serial.toStdString() << "\n";
                }
            }
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
