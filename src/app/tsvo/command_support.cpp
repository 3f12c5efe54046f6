/*
 * Turns parsed command-line text into paths, numbers and preset identifiers, and gives subcommands
 * their lazily built container. project_listing_command() ties these together: its run function
 * checks the limit, opens the project through the Context, calls the given listing function and
 * prints what it returns.
 */
#include "command.hpp"
#include "core/native_bytes.hpp"
#include "core/production/presets.hpp"
#include "record_output.hpp"

namespace tsvo::cli {

std::filesystem::path path_argument(const QCommandLineParser& parser, qsizetype index)
{
    // at() requires a valid index, so the caller must already know that this many positional
    // arguments were given.
    return std::filesystem::path(native_bytes(parser.positionalArguments().at(index)));
}

std::filesystem::path folder_argument(const QCommandLineParser& parser)
{
    return path_argument(parser, 0);
}

Context::Context(std::ostream& out_stream, std::ostream& err_stream, Environment environment)
    : out(out_stream), err(err_stream), environment_(std::move(environment))
{
}

Context::~Context() = default;

ApplicationContainer& Context::container()
{
    // Built only when first asked for, so a subcommand that never needs the container does not pay
    // for it. Every later call on this Context gets the same instance.
    if (!container_) {
        container_ = std::make_unique<ApplicationContainer>(environment_.data_root);
    }
    return *container_;
}

Project Context::project(const QCommandLineParser& parser)
{
    return container().foundation->open(folder_argument(parser));
}

Command project_listing_command(const QString& name, const QString& summary, const QString& limit_help,
                                std::int64_t default_limit, ProjectListing list)
{
    return Command{
        name,
        summary,
        {"FOLDER"},
        [limit_help, default_limit](QCommandLineParser& parser) {
            // The default given here serves the parser; isSet() stays false when the user leaves
            // the option out, so int_option() below falls back to the same default_limit.
            parser.addOption(QCommandLineOption("limit", limit_help, "N", QString::number(default_limit)));
            parser.addOption(json_option());
        },
        [default_limit, list = std::move(list)](const QCommandLineParser& parser, Context& context) {
            // Read before the project is opened, so a malformed limit fails without touching the
            // folder.
            const std::int64_t limit = int_option(parser, "limit", default_limit);
            const Project project = context.project(parser);
            print_records(context.out, list(context.container(), project, limit), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

std::int64_t int_option(const QCommandLineParser& parser, const QString& name, std::int64_t fallback)
{
    if (!parser.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    // Text such as "12x", an empty value or a number beyond 64 bits clears ok. "-5" passes, so a
    // range check is left to the caller.
    const qlonglong value = parser.value(name).toLongLong(&ok);
    if (!ok) {
        throw UsageError(("--" + name + " expects a whole number, not '" + parser.value(name) + "'").toStdString());
    }
    return value;
}

QString preset_argument(const QString& text)
{
    // Only the normalised key is compared, while the error below quotes the text as the user typed
    // it.
    const QString key = normalise_preset_key(text);
    for (const auto& preset : all_presets()) {
        if (preset.preset_id == key) {
            return preset.preset_id;
        }
    }
    throw UsageError(("unknown preset '" + text + "'; 'tsvo presets' lists them").toStdString());
}

} // namespace tsvo::cli
