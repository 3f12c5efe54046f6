/*
 * Runs the recognition engine over a whole project or over a single file. Both commands reach the
 * engine through intelligence(), which builds the container on first use. analyze prints either
 * the records or just a count, while classify prints one record shaped by classification_json().
 */
#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "record_output.hpp"
#include "services/intelligence_service.hpp"

namespace tsvo::cli {

namespace {

// The reference points into the container owned by the Context, so it must not outlive that
// Context.
const IntelligenceModule& intelligence(Context& context)
{
    return *context.container().modules.intelligence;
}

// One analysed file as the classify subcommand shows it: the evidence is
// lifted out of the metadata so it reads on its own line.
nlohmann::ordered_json classification_json(const AssetIntelligence& result)
{
    // find() gives a null pointer when the metadata has no evidence; the record then carries an
    // empty array, so the key is present either way.
    const auto* evidence = result.metadata.find("evidence");
    return {
        {"path", result.relative_path.toStdString()},
        {"category", result.category.toStdString()},
        {"confidence", result.confidence},
        {"evidence", evidence != nullptr ? *evidence : nlohmann::ordered_json::array()},
        {"metadata", result.metadata.value()},
        {"analyzed_at", result.analyzed_at.toStdString()},
    };
}

} // namespace

Command analyze_command()
{
    return Command{
        "analyze",
        "Recognise the project's new and changed assets and store the results.",
        {"FOLDER"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const auto results = intelligence(context).analyze_project(project);
            if (parser.isSet("json")) {
                print_records(context.out, records_json(results), true);
            } else {
                const auto count = static_cast<std::int64_t>(results.size());
                // Only a count of exactly 1 takes the singular: 0 gives "assets", as 2 does.
                context.out << "Analysed " << format_thousands(count).toStdString()
                            << (count == 1 ? " asset.\n" : " assets.\n");
            }
            return EXIT_OK;
        },
    };
}

Command classify_command()
{
    return Command{
        "classify",
        "Recognise one file: its category, confidence, evidence and header facts.",
        {"FILE"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            // folder_argument() simply returns the first positional argument as a path, so it
            // serves for a file here. No project is opened, so the file need not belong to one.
            const auto result = intelligence(context).analyze_path(folder_argument(parser));
            print_records(context.out, classification_json(result), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
