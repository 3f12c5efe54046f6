#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "database/project_database_foundation.hpp"
#include "record_output.hpp"

namespace tsvo::cli {

namespace {

void declare_json(QCommandLineParser& parser)
{
    parser.addOption(json_option());
}

int print_project(const Project& project, const QCommandLineParser& parser, Output& output)
{
    print_records(output.out, record_json(project), parser.isSet("json"));
    return EXIT_OK;
}

} // namespace

Command init_command()
{
    return Command{
        "init",
        "Turn an existing folder into a project (creates its hidden .tsvo directory).",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("name", "Project name.", "NAME"));
            declare_json(parser);
        },
        [](const QCommandLineParser& parser, Output& output) {
            if (!parser.isSet("name")) {
                throw UsageError("--name NAME is required");
            }
            const db::ProjectDatabaseFoundation foundation;
            return print_project(foundation.create(folder_argument(parser), parser.value("name")), parser, output);
        },
    };
}

Command validate_command()
{
    return Command{
        "validate",
        "Check that a folder holds a complete, readable project; prints \"ok\".",
        {"FOLDER"},
        {},
        [](const QCommandLineParser& parser, Output& output) {
            const db::ProjectDatabaseFoundation foundation;
            foundation.validate(folder_argument(parser));
            output.out << "ok\n";
            return EXIT_OK;
        },
    };
}

Command open_command()
{
    return Command{
        "open",
        "Open a project, bringing its databases up to date, and print it.",
        {"FOLDER"},
        declare_json,
        [](const QCommandLineParser& parser, Output& output) {
            const db::ProjectDatabaseFoundation foundation;
            return print_project(foundation.open(folder_argument(parser)), parser, output);
        },
    };
}

} // namespace tsvo::cli
