#include <unistd.h>

#include <memory>
#include <ostream>

#include "command.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "interrupt_guard.hpp"
#include "record_output.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/scanner_service.hpp"

namespace tsvo::cli {

namespace {

// One line of live progress, rewritten in place.
void show_progress(std::ostream& err, const ScanProgress& progress)
{
    constexpr qsizetype path_width = 60;
    QString path = progress.current_path;
    if (path.size() > path_width) {
        path = QStringLiteral("...") + path.right(path_width - 3);
    }
    err << "\r\033[K" << format_thousands(progress.files).toStdString() << " files, "
        << format_thousands(progress.folders).toStdString() << " folders, "
        << format_thousands(progress.bytes_total).toStdString() << " bytes  " << path.toStdString() << std::flush;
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
            if (batch_size < 1) {
                throw UsageError("--batch-size must be at least 1");
            }
            const Project project = context.project(parser);
            const ScannerService& scanner = *context.container().scanner;
            scanner.set_batch_size(batch_size);

            const bool live = ::isatty(STDERR_FILENO) == 1;
            ScanProgressCallback progress;
            if (live) {
                progress = [&context](const ScanProgress& update) { show_progress(context.err, update); };
            }
            ScanSummary summary;
            {
                const InterruptGuard guard;
                try {
                    summary = scanner.scan(project, progress, [&guard] { return guard.requested(); });
                } catch (...) {
                    if (live) {
                        context.err << "\r\033[K" << std::flush;
                    }
                    throw;
                }
            }
            if (live) {
                context.err << "\r\033[K" << std::flush;
            }
            print_records(context.out, record_json(summary), parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command assets_command()
{
    return project_listing_command(
        "assets", "List indexed assets of a project, present ones first, by folder and name.",
        "At most this many, 1 to 2000 (default 500).", 500,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            return records_json(container.scanner->recent_assets(project, limit));
        });
}

} // namespace tsvo::cli
