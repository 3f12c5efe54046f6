/*
 * Builds the commands that scan a project into its index and list the indexed assets. A scan
 * checks its batch size, opens the project, and then runs with a live status line and an interrupt
 * poll, both reaching the scanner as callbacks. The summary is printed once the status line has
 * gone, so the two do not mix on a terminal.
 */
#include <memory>
#include <ostream>
#include <string>

#include "command.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "live_progress.hpp"
#include "record_output.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/scanner_service.hpp"

namespace tsvo::cli {

namespace {

// The scan's totals so far and the path it is at.
std::string scan_line(const ScanProgress& progress)
{
    return format_thousands(progress.files).toStdString() + " files, "
           + format_thousands(progress.folders).toStdString() + " folders, "
           + format_thousands(progress.bytes_total).toStdString() + " bytes  "
           + shortened_path(progress.current_path).toStdString();
}

} // namespace

Command scan_command()
{
    return Command{
        "scan",
        "Index a project's files incrementally and print the scan summary.",
        {"FOLDER"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("batch-size", "Rows written per commit (default 1000).", "N"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const std::int64_t batch_size = int_option(parser, "batch-size", ScannerService::DEFAULT_BATCH_SIZE);
            // Tested before the project is opened, so 0 or a negative size ends in a usage error
            // with nothing scanned; 1 is the smallest size accepted.
            if (batch_size < 1) {
                throw UsageError("--batch-size must be at least 1");
            }
            const Project project = context.project(parser);
            const ScannerService& scanner = *context.container().scanner;
            scanner.set_batch_size(batch_size);

            ScanSummary summary;
            {
                // Declared inside the block so that it is destroyed before the summary is printed.
                // The progress callback holds a reference to it and must not outlive it.
                LiveLine line(context.err);
                ScanProgressCallback progress;
                if (line.live()) {
                    progress = [&line](const ScanProgress& update) { line.show(scan_line(update)); };
                }
                summary = run_interruptible(
                    line, [&](const CancelPoll& cancel) { return scanner.scan(project, progress, cancel); });
            }
            print_records(context.out, record_json(summary), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command assets_command()
{
    // The default of 500 stands both in the help text and as an argument; change the two together.
    return project_listing_command(
        "assets", "List indexed assets of a project, present ones first, by folder and name.",
        "At most this many, 1 to 2000 (default 500).", 500,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            return records_json(container.scanner->recent_assets(project, limit));
        });
}

} // namespace tsvo::cli
