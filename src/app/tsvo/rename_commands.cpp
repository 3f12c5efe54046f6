/*
 * Builds the rename commands: listing groups, previewing, saving and listing patterns, renaming
 * one file, and applying a batch. Each one declares its options in one callback and does its work
 * in another, which opens the project first and then calls the rename service. The preview, save
 * and apply commands share the same option table and the same pattern building, so equal options
 * describe an equal pattern in all three. The two commands that rename files run inside a
 * short-lived interruptible scope and print the operation after it has closed.
 */
#include <ostream>

#include "command.hpp"
#include "core/native_bytes.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "rename_output.hpp"
#include "record_output.hpp"
#include "services/rename_service.hpp"

namespace tsvo::cli {

namespace {

// One text option and the RenamePattern member it sets. The pointer to member lets a single loop
// declare the options and another copy their values, so a new QString field needs one more table
// row and no new branch.
struct PatternOption {
    const char* name;
    const char* help;
    QString RenamePattern::*field;
};

const std::vector<PatternOption>& text_pattern_options()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<PatternOption> options = {
        {"template", "Naming template, e.g. \"{project}_{camera}_{serial}\".", &RenamePattern::name_template},
        {"project-prefix", "Value of {project}.", &RenamePattern::project_prefix},
        {"department-prefix", "Value of {department}.", &RenamePattern::department_prefix},
        {"camera-prefix", "Value of {camera}.", &RenamePattern::camera_prefix},
        {"scene", "Value of {scene}.", &RenamePattern::scene},
        {"shot", "Value of {shot}.", &RenamePattern::shot},
        {"take", "Value of {take}.", &RenamePattern::take},
        {"sequence", "Value of {sequence}.", &RenamePattern::sequence},
        {"custom-text", "Value of {custom}.", &RenamePattern::custom_text},
        {"separator", "Separator between fields (empty: \"_\").", &RenamePattern::separator},
    };
    return options;
}

void declare_pattern_options(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption("pattern", "Start from the saved pattern of this name.", "NAME"));
    for (const auto& option : text_pattern_options()) {
        parser.addOption(QCommandLineOption(option.name, option.help, "TEXT"));
    }
    // Declared outside the table because padding is a number, and the table's member pointers
    // reach QString fields only.
    parser.addOption(QCommandLineOption("padding", "Digits of {serial}, clamped to 1..12 (default 6).", "N"));
}

// The pattern the options describe: a saved one when named, then every
// field given on the command line as given.
RenamePattern pattern_from_options(const QCommandLineParser& parser, const RenameService& service,
                                   const Project& project)
{
    RenamePattern pattern;
    if (parser.isSet("pattern")) {
        const QString name = parser.value("pattern");
        // find returns a pointer, so the collection is kept in a local that lives until the
        // pattern has been copied out of it.
        const auto saved = service.patterns(project);
        const RenamePattern* found = saved.find(name);
        if (found == nullptr) {
            throw UnsafeFileOperationError(QStringLiteral("No saved rename pattern is named %1.").arg(name));
        }
        pattern = *found;
    }
    for (const auto& option : text_pattern_options()) {
        // isSet rather than a test for empty text lets an explicit empty value clear a saved
        // field. With a saved scene of 12 and shot of 3, passing an empty --scene leaves the scene
        // empty and the shot at 3.
        if (parser.isSet(option.name)) {
            // Member access binds tighter than .*, so this reads as pattern.*(option.field).
            pattern.*option.field = parser.value(option.name);
        }
    }
    // The current padding is the fallback, so a saved width survives when --padding is absent.
    pattern.padding = int_option(parser, "padding", pattern.padding);
    return pattern;
}

void declare_sources(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        "source", "A file or folder of the project to rename (repeatable; default: every indexed asset).", "PATH"));
}

std::vector<std::filesystem::path> sources(const QCommandLineParser& parser)
{
    // Stays empty when no --source is given, which is how the service is asked for the default
    // selection.
    std::vector<std::filesystem::path> paths;
    for (const QString& value : parser.values("source")) {
        paths.emplace_back(native_bytes(value));
    }
    return paths;
}

QString joined_or_dash(const QStringList& texts)
{
    // An empty list still yields a visible mark, so the warning and conflict columns of a preview
    // row are not left blank.
    return texts.isEmpty() ? QStringLiteral("\u2014") : texts.join(QStringLiteral("; "));
}

void print_preview(std::ostream& out, const RenameBatchPreview& preview)
{
    for (const auto& item : preview.items) {
        out << item.status.toStdString() << "\t" << item.source_relative.toStdString() << "\t"
            << item.new_name.toStdString() << "\t" << joined_or_dash(item.warnings).toStdString() << "\t"
            << joined_or_dash(item.conflicts).toStdString() << "\n";
    }
    // All five values go to one arg call, which fills the markers in a single pass, so percent
    // signs inside a value are not taken as markers. The s after %5 is literal text: 1.5 seconds
    // prints as ~1.50s.
    out << QStringLiteral("%1 files  \u2022  %2 linked assets  \u2022  %3 conflicts  \u2022  %4 warnings  \u2022  ~%5s")
               .arg(format_thousands(preview.total_files), format_thousands(preview.affected_assets),
                    format_thousands(preview.conflict_count), format_thousands(preview.warning_count),
                    QString::number(preview.estimated_seconds, 'f', 2))
               .toStdString()
        << "\n";
}

} // namespace

Command rename_groups_command()
{
    return Command{
        "rename groups",
        "List the groups of related files a batch rename gives one serial each.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            declare_sources(parser);
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const auto groups = context.container().rename->detect_asset_groups(project, sources(parser));
            if (parser.isSet("json")) {
                // Starts as an object so that a project without groups gives an empty object and
                // not null.
                nlohmann::ordered_json json = nlohmann::ordered_json::object();
                for (const auto& [id, members] : groups) {
                    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
                    for (const auto& member : members) {
                        paths.push_back(member.toStdString());
                    }
                    json[id.toStdString()] = std::move(paths);
                }
                print_records(context.out, json, true);
                return EXIT_OK;
            }
            for (const auto& [id, members] : groups) {
                context.out << id.toStdString() << "\n";
                for (const auto& member : members) {
                    context.out << "  " << member.toStdString() << "\n";
                }
            }
            return EXIT_OK;
        },
    };
}

Command rename_preview_command()
{
    return Command{
        "rename preview",
        "Preview a grouped batch rename: every planned name with its warnings and conflicts. Renames nothing.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            declare_sources(parser);
            declare_pattern_options(parser);
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const RenameService& service = *context.container().rename;
            const RenamePattern pattern = pattern_from_options(parser, service, project);
            const RenameBatchPreview preview = service.preview_batch(project, sources(parser), pattern);
            if (parser.isSet("json")) {
                print_records(context.out, record_json(preview), true);
            } else {
                print_preview(context.out, preview);
            }
            return EXIT_OK;
        },
    };
}

Command rename_save_pattern_command()
{
    return Command{
        "rename save-pattern",
        "Save a rename pattern in the project under a name, replacing one of that name.",
        {"FOLDER", "NAME"},
        [](QCommandLineParser& parser) { declare_pattern_options(parser); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const RenameService& service = *context.container().rename;
            const QString name = parser.positionalArguments().at(1);
            // The pattern is built before it is saved, so --pattern can name an existing one as
            // the base: with --pattern A, --take 2 and the name B, B becomes a copy of A whose
            // take is 2. An unknown base throws before anything is saved.
            service.save_pattern(project, name, pattern_from_options(parser, service, project));
            context.out << "Saved rename pattern " << name.trimmed().toStdString() << ".\n";
            return EXIT_OK;
        },
    };
}

Command rename_patterns_command()
{
    return Command{
        "rename patterns",
        "List the rename patterns saved in a project.",
        {"FOLDER"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const auto patterns = context.container().rename->patterns(project);
            if (parser.isSet("json")) {
                nlohmann::ordered_json json = nlohmann::ordered_json::object();
                for (const auto& [name, pattern] : patterns) {
                    json[name.toStdString()] = record_json(pattern);
                }
                print_records(context.out, json, true);
                return EXIT_OK;
            }
            for (const auto& [name, pattern] : patterns) {
                context.out << name.toStdString() << "\n";
                // The text listing walks the same record as the JSON output, so a field added to
                // record_json appears in both.
                const nlohmann::ordered_json fields = record_json(pattern);
                for (const auto& [key, value] : fields.items()) {
                    // get gives a string its bare text, where dump would put it in quotes. Other
                    // values have to go through dump, since get<std::string> throws on a number.
                    context.out << "  " << key << ": "
                                << (value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
                }
            }
            return EXIT_OK;
        },
    };
}

Command rename_file_command()
{
    return Command{
        "rename file",
        "Rename one file of a project within its folder, verified and recorded as a reversible operation.",
        {"FOLDER", "SOURCE", "NEW_NAME"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            QString serial;
            {
                // The inner block ends the run before the result is printed: its destructors clear
                // the progress line and drop the interrupt guard first. This also happens when the
                // rename throws, and then no serial is printed.
                InterruptibleRun run(context.err);
                serial = context.container().rename->rename(project, path_argument(parser, 1),
                                                            parser.positionalArguments().at(2), run.callbacks);
            }
            print_operation(parser, context, project, serial);
            return EXIT_OK;
        },
    };
}

Command rename_apply_command()
{
    return Command{
        "rename apply",
        "Apply a grouped batch rename: every file verified, moved through a staging folder with a complete "
        "rollback, and recorded as one reversible operation.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            declare_sources(parser);
            declare_pattern_options(parser);
            // The last argument is the value the parser returns when the option is absent, so the
            // run step passes cancel on without a special case.
            parser.addOption(QCommandLineOption(
                "policy", "On conflict: cancel (default), skip, overwrite or \"rename automatically\".", "POLICY",
                "cancel"));
            parser.addOption(QCommandLineOption("reason", "Why the files are renamed (recorded).", "TEXT",
                                                "Intelligent grouped rename"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const RenameService& service = *context.container().rename;
            // Resolved ahead of the run, so an unknown pattern name fails before any file is
            // touched.
            const RenamePattern pattern = pattern_from_options(parser, service, project);
            QString serial;
            {
                InterruptibleRun run(context.err);
                // The policy text goes on exactly as typed; no check is made here.
                serial = service.execute_batch(project, sources(parser), pattern, parser.value("policy"),
                                               parser.value("reason"), run.callbacks);
            }
            print_operation(parser, context, project, serial);
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
