/*
 * Shows what a project's history service has recorded: recent operations, one operation with its
 * items, or the undo checkpoints. Everything is read through the container's history service and
 * converted to JSON records, which print_records() then writes in plain or JSON form.
 */
#include <ostream>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"

namespace tsvo::cli {

Command history_command()
{
    return Command{
        "history",
        "List a project's recent operations, newest first, or one operation with its items (--serial).",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("limit", "At most this many (default 100).", "N", "100"));
            parser.addOption(QCommandLineOption("serial", "Show this operation and its items.", "SERIAL"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            // Parsed even when --serial is given, so "--serial X --limit abc" is still a usage
            // error. The fallback repeats the 100 declared with the option and must change
            // together with it.
            const std::int64_t limit = int_option(parser, "limit", 100);
            const Project project = context.project(parser);
            const HistoryService& history = *context.container().history;
            if (!parser.isSet("serial")) {
                print_records(context.out, records_json(history.recent(project, limit)), parser.isSet("json"));
                return EXIT_OK;
            }
            // Trimmed so that spaces picked up when pasting a serial do not spoil the lookup.
            const QString serial = parser.value("serial").trimmed();
            const auto record = history.find_operation(project, serial);
            // An unknown serial is an error, not an empty listing.
            if (!record) {
                throw FileVexoError("No operation " + serial + " is recorded in this project.");
            }
            nlohmann::ordered_json operation = record_json(*record);
            // The items are fetched only once the operation is known to exist, and ordered_json
            // keeps the new key after the record's own fields.
            operation["items"] = records_json(history.operation_items(project, serial));
            print_records(context.out, operation, parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command checkpoints_command()
{
    return project_listing_command(
        "checkpoints", "List the undo timeline's checkpoints, newest first.", "At most this many (default 250).", 250,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            return records_json(container.history->checkpoints(project, limit));
        });
}

} // namespace tsvo::cli
