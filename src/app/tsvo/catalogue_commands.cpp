/*
 * Defines two listing subcommands that need no project: one prints the production presets, the
 * other the recent projects kept by the settings service. Both write to context.out, and `--json`
 * selects the machine-readable form.
 */
#include <ostream>

#include "command.hpp"
#include "core/production/presets.hpp"
#include "core/record_json.hpp"
#include "record_output.hpp"

namespace tsvo::cli {

Command presets_command()
{
    return Command{
        "presets",
        "List the production presets with their stages and departments.",
        {},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            // The JSON branch prints the preset records through records_json, while the text
            // branch shows only names and counts.
            const auto presets = all_presets();
            if (parser.isSet("json")) {
                print_records(context.out, records_json(presets), true);
                return EXIT_OK;
            }
            for (const auto& preset : presets) {
                // leftJustified pads to 17 characters but does not cut, so a longer id or name
                // shifts the rest of its line. Only the keys of departments are shown.
                context.out << preset.preset_id.leftJustified(17).toStdString() << preset.name.leftJustified(17).toStdString()
                            << preset.node_types.size() << " stages, " << preset.departments.size()
                            << " departments\n    stages: " << preset.node_types.join(", ").toStdString()
                            << "\n    departments: " << preset.departments.keys().join(", ").toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

Command recent_command()
{
    return Command{
        "recent",
        "List the projects opened or created most recently on this installation.",
        {},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("limit", "At most this many (default 20).", "N", "20"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            // The fallback of 20 repeats the option's declared default and its help text, so the
            // three have to change together.
            const std::int64_t limit = int_option(parser, "limit", 20);
            // Created as an array so that having no recent projects gives an empty list and not
            // null.
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const auto& recent : context.container().modules.settings->service()->recent_projects(limit)) {
                // The fields are picked by hand, so a new one in the record does not show up until
                // it is added here. ordered_json keeps them in this order.
                list.push_back({{"name", recent.name.toStdString()},
                                {"path", recent.path.toStdString()},
                                {"last_opened_at", recent.last_opened_at.toStdString()}});
            }
            print_records(context.out, list, parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
