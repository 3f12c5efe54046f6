/*
 * Builds the commands that list, export and import project templates. Each has a form taking the
 * template folder and a form without arguments that passes no folder on. The service is created
 * when a command runs, not when the command is built, and export looks its template up in the
 * service's list before writing.
 */
#include <filesystem>
#include <optional>
#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"
#include "services/template_service.hpp"

namespace tsvo::cli {

namespace {

using Folder = std::optional<std::filesystem::path>;

// The template called name, or failing that the one with that identifier.
ProjectTemplate template_argument(const TemplateService& templates, const QString& name)
{
    const auto all = templates.list();
    // Names are searched through the whole list before identifiers, so a name match wins wherever
    // it stands. If the first template has the identifier X and the second the name X, the second
    // is returned, where a single combined loop would return the first.
    for (const auto& candidate : all) {
        if (candidate.name == name) {
            return candidate;
        }
    }
    for (const auto& candidate : all) {
        if (candidate.template_id == name) {
            return candidate;
        }
    }
    throw UsageError(("unknown template '" + name + "'; 'tsvo templates' lists them").toStdString());
}

} // namespace

// The template subcommands with the repository in folder (default: the
// application's own), so tests can point them at a temporary folder.
Command templates_command(const Folder& folder)
{
    return Command{
        "templates",
        "List the project templates: one built-in per production type, then your own.",
        {},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [folder](const QCommandLineParser& parser, Context& context) {
            // The lambda holds its own copy of folder, since it can run after the reference
            // parameter has gone.
            print_records(context.out, records_json(TemplateService(folder).list()), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command template_export_command(const Folder& folder)
{
    return Command{
        "template export",
        "Write the template called NAME (or with that identifier) to the new file FILE.",
        {"NAME", "FILE"},
        {},
        [folder](const QCommandLineParser& parser, Context& context) {
            const TemplateService templates(folder);
            const ProjectTemplate chosen = template_argument(templates, parser.positionalArguments().at(0));
            context.out << templates.export_template(chosen, path_argument(parser, 1)).string() << "\n";
            return EXIT_OK;
        },
    };
}

Command template_import_command(const Folder& folder)
{
    return Command{
        "template import",
        "Add the template in FILE to your templates under a new identifier and print it.",
        {"FILE"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [folder](const QCommandLineParser& parser, Context& context) {
            const ProjectTemplate imported = TemplateService(folder).import_file(path_argument(parser, 0));
            print_records(context.out, record_json(imported), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command templates_command()
{
    // std::nullopt converts to an empty Folder and so selects the overload above; this is not a
    // recursive call.
    return templates_command(std::nullopt);
}

Command template_export_command()
{
    return template_export_command(std::nullopt);
}

Command template_import_command()
{
    return template_import_command(std::nullopt);
}

} // namespace tsvo::cli
