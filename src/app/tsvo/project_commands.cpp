/*
 * Defines the subcommands that create, check, open and describe a project. Each public function
 * returns a Command holding a name, help text, positional argument names, a function that declares
 * options and one that does the work. The work functions read their arguments, call the container
 * or its modules, and print the outcome; results go to the output stream and recovery reports to
 * the error stream. Bad usage is thrown as UsageError rather than returned as an exit code.
 */
#include <ostream>

#include "command.hpp"
#include "core/production/production_types.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"

namespace tsvo::cli {

namespace {

void declare_json(QCommandLineParser& parser)
{
    parser.addOption(json_option());
}

int print_project(const Project& project, const QCommandLineParser& parser, Context& context)
{
    print_records(context.out, record_json(project), parser.isSet("json"));
    return EXIT_OK;
}

// {"Camera": ["Cards", "Reports"], "DIT": []} as a department map.
DepartmentMap parse_departments(const QString& text)
{
    // Built once because every malformed shape below ends in the same message.
    const auto usage = UsageError("--departments expects a JSON object mapping department names to lists of "
                                  "subdepartment names, e.g. '{\"Camera\": [\"Cards\"]}'");
    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception&) {
        throw usage;
    }
    if (!value.is_object()) {
        throw usage;
    }
    DepartmentMap departments;
    // Members come in the order written. {"Camera": ["Cards"], "DIT": []} gives Camera one
    // subdepartment and DIT an empty list, while {"Camera": "Cards"} is refused because its value
    // is not an array.
    for (const auto& [department, subdepartments] : value.items()) {
        if (!subdepartments.is_array()) {
            throw usage;
        }
        QStringList names;
        for (const auto& name : subdepartments) {
            // Checked before get<std::string>(), which would throw a json exception outside the
            // try above, not a UsageError.
            if (!name.is_string()) {
                throw usage;
            }
            names.append(QString::fromStdString(name.get<std::string>()));
        }
        departments.insert_or_assign(QString::fromStdString(department), names);
    }
    return departments;
}

// What opening put right of renames a killed process left unfinished.
void report_recovered(std::ostream& err, const std::vector<RecoveredExecution>& recovered)
{
    for (const RecoveredExecution& execution : recovered) {
        // Files put back are only counted; those left behind are listed one per line, so their
        // owner can find them.
        err << "Recovered " << execution.kind.toStdString() << " " << execution.serial.toStdString() << ": "
            << execution.returned.size() << " file(s) returned to their previous places";
        if (!execution.left.isEmpty()) {
            err << "; " << execution.left.size() << " could not be returned and stay at:";
            for (const QString& path : execution.left) {
                err << "\n  " << path.toStdString();
            }
        }
        err << "\n";
    }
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
        [](const QCommandLineParser& parser, Context& context) {
            // isSet asks only whether the option was given, so --name with empty text passes on to
            // create_project.
            if (!parser.isSet("name")) {
                throw UsageError("--name NAME is required");
            }
            return print_project(context.container().create_project(folder_argument(parser), parser.value("name")),
                                 parser, context);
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
        [](const QCommandLineParser& parser, Context& context) {
            // No return value is looked at, so a folder that fails the check has to be reported by
            // an exception for ok not to be printed.
            context.container().foundation->validate(folder_argument(parser));
            context.out << "ok\n";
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
        [](const QCommandLineParser& parser, Context& context) {
            // Filled by open_project through the pointer; info passes none and so reports no
            // recoveries.
            std::vector<RecoveredExecution> recovered;
            const Project project = context.container().open_project(folder_argument(parser), &recovered);
            // Goes to the error stream so that --json output stays a single parseable document.
            report_recovered(context.err, recovered);
            return print_project(project, parser, context);
        },
    };
}

Command create_command()
{
    return Command{
        "create",
        "Create a new project folder in PARENT with a production department structure.",
        {"PARENT"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("name", "Project name (also the new folder's name).", "NAME"));
            parser.addOption(QCommandLineOption("type", "Production type, e.g. \"Feature Film\".", "TYPE"));
            parser.addOption(QCommandLineOption("preset", "Workflow preset name or identifier.", "PRESET"));
            // With a declared default, value("mode") is Automatic when the option is absent, so no
            // isSet check is needed.
            parser.addOption(QCommandLineOption("mode", "Automatic (default) or Manual.", "MODE", "Automatic"));
            parser.addOption(QCommandLineOption(
                "departments", "Departments as JSON, e.g. '{\"Camera\": [\"Cards\"]}' (default: the type's).", "JSON"));
            declare_json(parser);
        },
        [](const QCommandLineParser& parser, Context& context) {
            if (!parser.isSet("name") || !parser.isSet("type")) {
                throw UsageError("--name NAME and --type TYPE are required");
            }
            const QString type = parser.value("type");
            // The fields are filled by position, so their order must follow
            // ProjectCreationRequest. Departments given as '{}' are a valid empty map and are
            // passed on as such, whereas leaving the option out takes department_map for the type.
            ProjectCreationRequest request{
                parser.value("name"),
                folder_argument(parser),
                type,
                parser.value("mode"),
                parser.isSet("departments") ? parse_departments(parser.value("departments")) : department_map(type),
            };
            // Without the option, preset_id keeps the value the request gives it by default.
            if (parser.isSet("preset")) {
                request.preset_id = preset_argument(parser.value("preset"));
            }
            return print_project(context.container().create_structured_project(request), parser, context);
        },
    };
}

Command info_command()
{
    return Command{
        "info",
        "Open a project and print it with its metrics and creation profile.",
        {"FOLDER"},
        declare_json,
        [](const QCommandLineParser& parser, Context& context) {
            ApplicationContainer& container = context.container();
            const Project project = container.open_project(folder_argument(parser));
            // nlohmann reads a list of pairs that each begin with a string as an object, so this
            // has the keys project, metrics and profile in that order.
            const nlohmann::ordered_json info = {
                {"project", record_json(project)},
                {"metrics", record_json(container.modules.project->metrics(project))},
                {"profile", container.modules.project->profile(project).value()},
            };
            if (parser.isSet("json")) {
                print_records(context.out, info, true);
            } else {
                // Each section is printed as its own record under a [name] heading, because
                // print_records on the whole would write each section as JSON after its name.
                for (const auto& [section, record] : info.items()) {
                    context.out << "[" << section << "]\n";
                    print_records(context.out, record, false);
                }
            }
            return EXIT_OK;
        },
    };
}

Command note_command()
{
    return Command{
        "note",
        "Print the project note, or replace it with --set.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("set", "Save TEXT as the project note.", "TEXT"));
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const auto& projects = *context.container().modules.project;
            // Testing isSet rather than for empty text lets --set "" save an empty note instead of
            // printing the current one.
            if (parser.isSet("set")) {
                projects.save_note(project, parser.value("set"));
            } else {
                context.out << projects.note(project).toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
