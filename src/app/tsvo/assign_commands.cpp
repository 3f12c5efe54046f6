/*
 * Defines two subcommands that work as a pair: `assign preview` asks the engine for proposals and
 * prints them, and `assign apply` reads proposals saved from that JSON output and hands them back
 * to the engine. Each Command bundles its positionals, a function that declares options and a
 * function that does the work with the parsed options and the Context. The engine is the
 * container's smart_assign in both cases; the code here gathers its arguments and prints its
 * results. Failures leave as exceptions for the caller to report.
 */
#include <cstdint>
#include <ostream>

#include "assign_plan.hpp"
#include "command.hpp"
#include "core/native_bytes.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "interrupt_guard.hpp"
#include "record_output.hpp"
#include "rename_output.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::cli {

namespace {

// The sources after the project folder; those that do not exist are named
// on stderr and left out, as the engine would pass them over.
std::vector<std::filesystem::path> existing_sources(const QCommandLineParser& parser, std::ostream& err)
{
    std::vector<std::filesystem::path> sources;
    // Starts at 1 because positional 0 is the project folder: with `proj card1 card2` the loop
    // visits card1 and card2.
    for (qsizetype index = 1; index < parser.positionalArguments().size(); ++index) {
        const std::filesystem::path source = path_argument(parser, index);
        std::error_code error;
        // The error_code overload returns false instead of throwing when a path cannot be
        // examined, so such a source is passed over as well. The expanded path serves this check
        // alone; the list keeps the path as typed.
        if (!std::filesystem::exists(expand_user(source), error)) {
            err << "Source not found, passed over: " << source.string() << "\n";
            continue;
        }
        sources.push_back(source);
    }
    return sources;
}

std::vector<std::filesystem::path> paths_of(const QStringList& values)
{
    // Stays empty when no `--discovery-root` was given. The values go through native_bytes because
    // the command line is held as text that keeps the exact bytes of its arguments.
    std::vector<std::filesystem::path> paths;
    for (const QString& value : values) {
        paths.emplace_back(native_bytes(value));
    }
    return paths;
}

void print_summary(std::ostream& out, const std::vector<AssignProposal>& proposals)
{
    std::int64_t counts[5] = {};
    const char* actions[5] = {"Move", "Copy", "Ignore", "Missing", "Conflict"};
    for (const auto& proposal : proposals) {
        for (int index = 0; index < 5; ++index) {
            // The comparison adds 0 or 1, so a proposal raises at most one counter, and an action
            // not spelt exactly like one of the five is counted nowhere. The output below picks
            // counters by index, so its labels must keep the order of the actions array.
            counts[index] += proposal.action == QLatin1String(actions[index]);
        }
    }
    out << "Move " << counts[0] << "  \u2022  Copy " << counts[1] << "  \u2022  Ignore " << counts[2]
        << "  \u2022  Missing " << counts[3] << "  \u2022  Conflicts " << counts[4] << ". No file has changed.\n";
}

// File number, total, name and size of an application on a terminal.
decltype(AssignCallbacks::progress) assign_progress(FileProgress& progress)
{
    // With no live progress the result is an empty callback, so no progress text is composed at
    // all.
    if (!progress.live()) {
        return {};
    }
    // Holds progress by reference, so the FileProgress has to outlive the last call of this
    // callback.
    return [&progress](std::size_t number, std::size_t total, const std::filesystem::path& file, std::uint64_t bytes) {
        progress.show("File " + format_thousands(static_cast<std::int64_t>(number)).toStdString() + " of "
                      + format_thousands(static_cast<std::int64_t>(total)).toStdString() + ": "
                      + file.filename().string() + " ("
                      + format_thousands(static_cast<std::int64_t>(bytes)).toStdString() + " bytes)");
    };
}

} // namespace

Command assign_preview_command()
{
    return Command{
        "assign preview",
        "Preview where Smart Assign would place files and folders (camera cards, downloads, project files) in "
        "the project's department folders. Changes no file.",
        {"FOLDER", "SOURCE..."},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("collection-mode",
                                                "Which media of a project file to collect (default: \"Collect "
                                                "Everything\").",
                                                "MODE", smart_assign::DEFAULT_COLLECTION_MODE));
            parser.addOption(QCommandLineOption("relink-mode", "Recorded with each project analysis (default: "
                                                               "\"Collect Only\").",
                                                "MODE", smart_assign::DEFAULT_RELINK_MODE));
            parser.addOption(QCommandLineOption(
                "discovery-root", "A folder where referenced media is looked for (repeatable; default: the sources).",
                "DIR"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const std::vector<std::filesystem::path> sources = existing_sources(parser, context.err);
            // When none of the sources exists, the engine is still called, with an empty list.
            const std::vector<AssignProposal> proposals = context.container().smart_assign->preview(
                project, sources, parser.value("collection-mode"), parser.value("relink-mode"),
                paths_of(parser.values("discovery-root")));
            // This output is what `assign apply` reads later, so nothing but the JSON may go to
            // context.out here; notices about missing sources went to err.
            if (parser.isSet("json")) {
                print_records(context.out, records_json(proposals), true);
                return EXIT_OK;
            }
            for (const AssignProposal& proposal : proposals) {
                // Six tab-separated columns for each proposal. An empty destination prints a dash,
                // so the last column is not left blank.
                context.out << proposal.action.toStdString() << "\t" << proposal.state.toStdString() << "\t"
                            << proposal.category.toStdString() << "\t"
                            << round_half_even_to_int(proposal.confidence) << "%\t" << proposal.source.string()
                            << "\t"
                            << (proposal.destination_relative.isEmpty() ? std::string("\u2014")
                                                                        : proposal.destination_relative.toStdString())
                            << "\n";
            }
            print_summary(context.out, proposals);
            return EXIT_OK;
        },
    };
}

Command assign_apply_command()
{
    return Command{
        "assign apply",
        "Apply a Smart Assign preview saved with `assign preview --json`: every copy and move verified by "
        "SHA-256, nothing overwritten, everything put back on a failure or Ctrl-C.",
        {"FOLDER", "PLAN"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // The whole plan is read and checked before the engine is called, so a malformed one
            // throws while nothing has been applied.
            const std::vector<AssignProposal> proposals = read_assign_plan(path_argument(parser, 1));
            QString serial;
            {
                // The callbacks refer to the guard and the progress, so both are declared first
                // and outlive them. The block ends all three before the serial is printed.
                InterruptGuard guard;
                FileProgress progress(context.err);
                const AssignCallbacks callbacks{.progress = assign_progress(progress),
                                                .cancel = [&guard] { return guard.requested(); }};
                serial = context.container().smart_assign->apply(project, proposals, callbacks);
            }
            if (parser.isSet("json")) {
                print_records(context.out, nlohmann::ordered_json{{"serial", serial.toStdString()}}, true);
            } else {
                context.out << serial.toStdString() << "\n";
            }
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
