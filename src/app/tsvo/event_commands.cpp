#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/project_event_log.hpp"

namespace tsvo::cli {

Command events_command()
{
    return Command{
        "events",
        "Show the newest rows of a project's event log.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("limit", "At most this many (default 50).", "N", "50"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const std::int64_t limit = int_option(parser, "limit", 50);
            const Project project = context.project(parser);
            print_records(context.out, records_json(context.container().events->recent(project, limit)), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
