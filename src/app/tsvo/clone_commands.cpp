/*
 * Defines `clone`, which runs the clone engine on a project, and `clone-report`, which prints the
 * report of the latest run. For a clone, the destination and options are worked out from the
 * command line first, then the project is obtained, leftovers of interrupted runs are named on
 * stderr, and the engine runs with live progress and cancellation. Both subcommands get a
 * CloneReport and print it through the same record output.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command.hpp"
#include "core/native_bytes.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "live_progress.hpp"
#include "record_output.hpp"
#include "services/clone/clone_names.hpp"
#include "services/clone_service.hpp"

namespace tsvo::cli {

namespace {

namespace fs = std::filesystem;

// Where the clone goes: the folder it is made in and its name there.
struct Destination {
    // Without `--name` this is never empty: a bare DEST such as `Copy` gets "." here.
    fs::path parent;
    QString name;
};

// DEST names the clone folder itself; with --name it is the folder the
// clone is made in, and the name goes to the engine exactly as typed, so
// the engine judges it.
Destination destination_of(const QCommandLineParser& parser)
{
    fs::path destination = path_argument(parser, 1);
    if (parser.isSet("name")) {
        return {destination, parser.value("name")};
    }
    // "clones/Copy/" names the folder Copy.
    while (destination.has_relative_path() && !destination.has_filename()) {
        // Drops the empty last part that a trailing slash leaves: `clones/Copy/` becomes
        // `clones/Copy`, which then splits into `clones` and `Copy`. The has_relative_path test
        // stops the loop at the root, whose parent_path is itself.
        destination = destination.parent_path();
    }
    fs::path parent = destination.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    return {parent, text_from_native_bytes(destination.filename().native())};
}

// Options not given keep the defaults of CloneOptions. The mode is passed on as typed, while
// verification methods are checked here.
CloneOptions options_of(const QCommandLineParser& parser)
{
    CloneOptions options;
    if (parser.isSet("mode")) {
        options.mode = parser.value("mode");
    }
    if (parser.isSet("verify")) {
        // The defaults are cleared only when `--verify` is present, so leaving it out and giving
        // it empty differ: `--verify ""` splits into one blank entry, which is skipped, and no
        // method remains.
        options.verification_methods.clear();
        static const QStringList known = {"checksum", "hash", "timestamp", "size", "binary"};
        for (const QString& method : parser.value("verify").split(',')) {
            if (method.trimmed().isEmpty()) {
                continue;
            }
            // A misspelt method would otherwise quietly check nothing.
            if (!known.contains(method.trimmed(), Qt::CaseInsensitive)) {
                throw UsageError(("unknown verification method '" + method.trimmed()
                                  + "'; use checksum, timestamp, size or binary")
                                     .toStdString());
            }
            // Blank entries are dropped and the typed case is kept: `size, ,Binary` gives "size"
            // and "Binary".
            options.verification_methods.append(method.trimmed());
        }
    }
    options.selected_paths = parser.values("select");
    options.delete_extraneous = parser.isSet("delete-extraneous");
    return options;
}

// Names the staging folders an interrupted copy-mode run of this clone
// name left beside the destination; they stay where they are. A name or
// parent the engine will refuse lists nothing here.
void name_leftovers(std::ostream& err, const Destination& destination, const CloneOptions& options)
{
    // Trimmed and case-folded, so ` Copy ` counts as copy mode too. The other modes skip the
    // search.
    if (casefold(options.mode.trimmed()) != QLatin1String("copy")) {
        return;
    }
    std::vector<fs::path> leftovers;
    // This search only serves a notice, so a failure in it must not stop the clone; the run goes
    // on without the notice.
    try {
        leftovers = clone::leftover_staging_folders(destination.parent, destination.name);
    } catch (const std::exception&) {
        return;
    }
    for (const fs::path& folder : leftovers) {
        err << "An interrupted clone left " << folder.string() << "; it is not a clone and can be deleted.\n";
    }
}

} // namespace

Command clone_command()
{
    return Command{
        "clone",
        "Make a verified clone of a project (copy mode), or bring a clone up to date (incremental, mirror or "
        "selective). The source is only read.",
        {"SOURCE", "DEST"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption(
                "name", "Make the clone named NAME inside DEST instead of the folder DEST itself.", "NAME"));
            parser.addOption(QCommandLineOption(
                "mode", "copy (a new clone, the default), incremental, mirror or selective.", "MODE"));
            parser.addOption(QCommandLineOption("verify",
                                                "Checks of each copy an incremental, mirror or selective run "
                                                "makes, comma-separated: checksum, timestamp, size, binary "
                                                "(default: all four; empty: none). Copy mode reads every copy "
                                                "back by SHA-256 whatever this says.",
                                                "LIST"));
            parser.addOption(QCommandLineOption(
                "select", "A project-relative file or folder a selective run brings up to date (repeatable).",
                "PATH"));
            parser.addOption(QCommandLineOption(
                "delete-extraneous", "Approve a mirror run taking clone files the source no longer has out into the clone's recovery "
                "area."));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            // Both are worked out before the project is requested, so a misspelt `--verify` method
            // ends the command with a usage error first.
            const Destination destination = destination_of(parser);
            const CloneOptions options = options_of(parser);
            const Project project = context.project(parser);
            name_leftovers(context.err, destination, options);

            const CloneService& engine = *context.container().clone;
            // Declared outside the block so that it outlives the progress objects, which are gone
            // before the report is printed.
            CloneReport report;
            {
                // The order matters: progress is built on line and the callbacks on progress, so
                // each has to exist before the next and be destroyed after it.
                LiveLine line(context.err, std::chrono::milliseconds(100));
                CountLine progress(line, "files");
                CloneCallbacks callbacks = count_line_callbacks<CloneCallbacks>(progress);
                report = run_interruptible(
                    line,
                    [&](const CancelPoll& cancel) {
                        // The cancel poll exists only inside run_interruptible, so it is added to
                        // the callbacks here, just before the engine receives them. The lambda
                        // captures by reference, which is how the change reaches callbacks.
                        callbacks.cancel = cancel;
                        return engine.clone_with_options(project, destination.parent, destination.name, options,
                                                         callbacks);
                    },
                    CANCELLING_AFTER_FILE);
            }
            print_records(context.out, record_json(report), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command clone_report_command()
{
    return Command{
        "clone-report",
        "Print the report of a project's latest clone run.",
        {"SOURCE"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // Holds nothing when the project has no recorded run, which is a normal answer and
            // still returns EXIT_OK.
            const std::optional<CloneReport> report = context.container().clone->latest_report(project);
            const bool as_json = parser.isSet("json");
            if (report) {
                print_records(context.out, record_json(*report), as_json);
            } else if (as_json) {
                // A default-constructed JSON value is null, so a program reading `--json` output
                // gets something it can parse instead of the sentence below.
                print_records(context.out, nlohmann::ordered_json(), true);
            } else {
                context.out << "No clone recorded.\n";
            }
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
