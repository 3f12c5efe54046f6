/*
 * Defines the recovery subcommands: scanning for lost files, listing what a scan stored,
 * restoring, and looking at the journal. Scan and restore run the engine inside run_interruptible
 * with a progress line on the error stream, and both add the cancel poll to their callbacks just
 * before the engine starts. Their results are printed only after that line is gone. Scan results
 * may be very large, so candidates are written one by one instead of through one JSON value. Scan
 * and restore read their options before the project is fetched, so a bad date or size is refused
 * early.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QDate>

#include "command.hpp"
#include "core/errors.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "live_progress.hpp"
#include "record_output.hpp"
#include "services/recovery_service.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/json_writer.hpp"

namespace tsvo::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What a scan of `source` in `mode` counts as it goes: the bytes of a disk
// image or device it carves, the files of a trash walk, or the missing
// assets of a smart search. Told apart the way the engine chooses its
// strategy, so the line names the right unit; a source the engine will
// refuse counts as files and shows nothing anyway.
enum class ScanUnit { bytes, files, assets };

// The mode is tested first, so a smart scan of a disk image still counts assets. For the other
// modes a regular file or a block or character device counts bytes, and a directory counts files.
ScanUnit scan_unit(const fs::path& source, const QString& mode)
{
    // Trimmed and casefolded, so " Smart " matches too.
    if (casefold(mode.trimmed()) == QLatin1String("smart")) {
        return ScanUnit::assets;
    }
    struct stat status {};
    // stat follows symbolic links, so a link to an image counts as bytes. A failed stat, as for a
    // missing path, falls through to files.
    if (::stat(expand_user(source).c_str(), &status) == 0
        && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode))) {
        return ScanUnit::bytes;
    }
    return ScanUnit::files;
}

// The live line of a scan: files or assets done of all, or for carving the
// bytes read, rate and time left; then the file just handled (the image's
// name while carving).
class ScanLine {
public:
    ScanLine(LiveLine& line, ScanUnit unit) : line_(line), unit_(unit) {}

    // The lambda holds this, so the ScanLine has to outlive the returned callbacks. Off a terminal
    // they come back as constructed, with no progress function set here.
    RecoveryCallbacks callbacks()
    {
        RecoveryCallbacks callbacks;
        if (!line_.live()) {
            return callbacks;
        }
        callbacks.progress = [this](std::int64_t current, std::int64_t total, const QString& text) {
            // Calls that show() would drop anyway return before any text is composed.
            if (!line_.due()) {
                return;
            }
            std::string shown;
            if (unit_ == ScanUnit::bytes) {
                shown = bytes_rate_and_time_left(static_cast<std::uint64_t>(current),
                                                 static_cast<std::uint64_t>(total), started_);
            } else {
                shown = format_thousands(current).toStdString() + " of " + format_thousands(total).toStdString()
                        + (unit_ == ScanUnit::files ? " files" : " missing assets");
            }
            if (!text.isEmpty()) {
                shown += "  " + shortened_path(text).toStdString();
            }
            line_.show(shown);
        };
        return callbacks;
    }

private:
    LiveLine& line_;
    ScanUnit unit_;
    // Starts when the object is built, so it belongs right before the scan; earlier, the waiting
    // would lower the rate and lengthen the time left.
    Clock::time_point started_ = Clock::now();
};

// A size bound in bytes: a whole number of 0 or more.
std::optional<std::int64_t> size_option(const QCommandLineParser& parser, const QString& name)
{
    if (!parser.isSet(name)) {
        return std::nullopt;
    }
    const std::int64_t value = int_option(parser, name, 0);
    // A value of -5 is refused here and 0 is allowed; an absent option returned nullopt above, so
    // no bound and a bound of 0 stay distinct.
    if (value < 0) {
        throw UsageError(("--" + name + " expects a number of bytes, not '" + parser.value(name) + "'").toStdString());
    }
    return value;
}

// A calendar date written YYYY-MM-DD.
std::optional<QString> date_option(const QCommandLineParser& parser, const QString& name)
{
    if (!parser.isSet(name)) {
        return std::nullopt;
    }
    const QString text = parser.value(name).trimmed();
    // The length test refuses short forms such as 2024-2-3, and the parse refuses dates that do
    // not exist, such as 2024-02-30.
    if (text.size() != 10 || !QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid()) {
        throw UsageError(("--" + name + " expects a date YYYY-MM-DD, not '" + parser.value(name) + "'").toStdString());
    }
    // The checked text is returned, not the QDate, so the caller gets the trimmed ten characters.
    return text;
}

// The filter the options describe; none when no filter option is given.
std::optional<RecoveryFilter> filter_of(const QCommandLineParser& parser)
{
    RecoveryFilter filter;
    filter.folder = parser.value("folder");
    filter.drive = parser.value("drive");
    filter.extension = parser.value("extension");
    filter.file_type = parser.value("type");
    filter.project = parser.value("project");
    filter.status = parser.value("status");
    filter.minimum_size = size_option(parser, "min-size");
    filter.maximum_size = size_option(parser, "max-size");
    filter.date_from = date_option(parser, "from");
    filter.date_to = date_option(parser, "to");
    // An option left out reads as empty text, so --folder "" alone gives the same result as no
    // filter option at all.
    if (filter == RecoveryFilter{}) {
        return std::nullopt;
    }
    return filter;
}

// One line per candidate: its id, status and size, where it would be
// restored, and where it comes from.
std::string candidate_line(const RecoveryCandidate& candidate)
{
    // The restore path is used when there is one, otherwise the bare recovered name. A line can
    // read: c1  Carved  1,048,576 bytes  clip.mov  from /dev/sdb at offset 4,096.
    std::string line = candidate.candidate_id.toStdString() + "  " + candidate.status.toStdString() + "  "
                       + format_thousands(candidate.size).toStdString() + " bytes  "
                       + (candidate.hierarchy_relative.isEmpty() ? candidate.recovered_name
                                                                 : candidate.hierarchy_relative)
                             .toStdString();
    if (!candidate.source_path.isEmpty()) {
        line += "  from " + candidate.source_path.toStdString();
        if (candidate.offset) {
            line += " at offset " + format_thousands(*candidate.offset).toStdString();
        }
    }
    return line + "\n";
}

void print_candidate_lines(std::ostream& out, const std::vector<RecoveryCandidate>& candidates)
{
    if (candidates.empty()) {
        out << "No candidates.\n";
    }
    for (const auto& candidate : candidates) {
        out << candidate_line(candidate);
    }
}

// The candidates as a JSON array, written one at a time: a scan may keep
// up to a million of them, whose JSON all at once would take gigabytes.
// `indent` is the depth of the array's own line.
void print_candidate_array(std::ostream& out, const std::vector<RecoveryCandidate>& candidates,
                           const std::string& indent)
{
    if (candidates.empty()) {
        out << "[]";
        return;
    }
    const JsonWriteOptions options{.sort_keys = false, .indent = 2, .trailing_newline = false};
    const std::string inner = indent + "  ";
    out << "[\n";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string text = write_json(record_json(candidates[i]), options);
        out << inner;
        // write_json indents from column zero, so each line feed is followed by this array's
        // depth. JSON strings hold line feeds only in escaped form, so a raw one is always layout.
        // With an indent of two spaces, elements open at four and their fields at six.
        for (const char c : text) {
            out << c;
            if (c == '\n') {
                out << inner;
            }
        }
        out << (i + 1 < candidates.size() ? ",\n" : "\n");
    }
    out << indent << "]";
}

void print_scan(std::ostream& out, const RecoveryScanResult& result, bool as_json)
{
    // A copy of all but the candidates, so record_json does not build them. The values go in by
    // position: the empty braces stand where RecoveryScanResult has its candidates, and a field
    // added or moved there has to be matched here.
    const RecoveryScanResult without_candidates{result.scan_id, result.mode, result.source, {},
                                                result.scanned_bytes, result.duration_seconds};
    nlohmann::ordered_json summary = record_json(without_candidates);
    if (!as_json) {
        // In the plain form the list gives way to its length, such as candidates: 12, and the
        // lines follow below.
        summary["candidates"] = result.candidates.size();
        print_records(out, summary, false);
        print_candidate_lines(out, result.candidates);
        return;
    }
    // The record as written whole, with the candidates streamed into it.
    const std::string text =
        write_json(summary, JsonWriteOptions{.sort_keys = false, .indent = 2, .trailing_newline = false});
    const std::string placeholder = "\"candidates\": []";
    // Quotes inside a string value are escaped in JSON, so a source path containing this text
    // cannot match in place of the real key. The match also depends on the writer putting one
    // space after the colon and an empty list as two brackets.
    const std::size_t at = text.find(placeholder);
    // Of the placeholder's 16 characters the first 14 are kept, which leaves out the two brackets;
    // the streamed array takes their place and the rest of the record follows.
    out << text.substr(0, at + placeholder.size() - 2);
    print_candidate_array(out, result.candidates, "  ");
    out << text.substr(at + placeholder.size()) << "\n";
}

// The stored candidates of the scan to restore: all of them, or those
// named, in the order named. An id the scan does not have is refused
// before anything starts.
std::vector<RecoveryCandidate> selected_candidates(const RecoveryService& engine, const Project& project,
                                                  const QString& scan_id, const QStringList& named)
{
    std::vector<RecoveryCandidate> stored = engine.candidates(project, scan_id);
    if (named.isEmpty()) {
        return stored;
    }
    std::vector<RecoveryCandidate> selected;
    for (const QString& id : named) {
        // With A, B, C stored and C, A named, the result is C, A. The stored list is searched
        // afresh for each name and never reduced, so an id named twice is selected twice.
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const RecoveryCandidate& candidate) {
            return candidate.candidate_id == id;
        });
        if (found == stored.end()) {
            throw UnsafeFileOperationError(QStringLiteral("No candidate %1 in scan %2.").arg(id, scan_id));
        }
        selected.push_back(*found);
    }
    return selected;
}

} // namespace

Command recover_scan_command()
{
    return Command{
        "recover scan",
        "Find files that can be brought back, read-only: in trash folders, the project's missing assets "
        "(--mode smart), or carved out of a disk image or device.",
        {"FOLDER", "SOURCE"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("mode", "quick (the default), deep, smart or global.", "MODE"));
            parser.addOption(
                QCommandLineOption("folder", "Keep candidates whose original folder contains TEXT.", "TEXT"));
            parser.addOption(
                QCommandLineOption("drive", "Keep candidates whose drive label contains TEXT.", "TEXT"));
            parser.addOption(
                QCommandLineOption("extension", "Keep candidates with this extension (mov or .mov).", "EXT"));
            parser.addOption(QCommandLineOption(
                "type", "Keep candidates of this type: Video, Audio, Image or Other.", "TYPE"));
            parser.addOption(
                QCommandLineOption("project", "Keep candidates whose restore path contains TEXT.", "TEXT"));
            parser.addOption(QCommandLineOption(
                "status", "Keep candidates of this status (Recoverable, Carved, Partial, Missing Source).", "STATUS"));
            parser.addOption(QCommandLineOption("min-size", "Keep candidates of at least N bytes.", "N"));
            parser.addOption(QCommandLineOption("max-size", "Keep candidates of at most N bytes.", "N"));
            parser.addOption(QCommandLineOption(
                "from", "Keep deleted files whose deletion date is DATE or later (YYYY-MM-DD, UTC).", "DATE"));
            parser.addOption(QCommandLineOption(
                "to", "Keep deleted files whose deletion date is DATE or earlier (YYYY-MM-DD, UTC).", "DATE"));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const fs::path source = path_argument(parser, 1);
            // The option declares no default value, so the quick mode promised in its help is
            // supplied here.
            const QString mode = parser.isSet("mode") ? parser.value("mode") : QStringLiteral("quick");
            const std::optional<RecoveryFilter> filter = filter_of(parser);
            const Project project = context.project(parser);

            const RecoveryService& engine = *context.container().recovery;
            RecoveryScanResult result;
            {
                // The inner block ends the line before the result is printed. At 100 ms between
                // redraws it is written at most ten times a second.
                LiveLine line(context.err, std::chrono::milliseconds(100));
                ScanLine progress(line, scan_unit(source, mode));
                RecoveryCallbacks callbacks = progress.callbacks();
                // cancel refers to locals of run_interruptible, so it is set inside the lambda and
                // must not be called once that returns. No notice is passed, so seeing Ctrl-C
                // writes nothing during a scan.
                result = run_interruptible(line, [&](const CancelPoll& cancel) {
                    callbacks.cancel = cancel;
                    return engine.discover(project, source, mode, filter, callbacks);
                });
            }
            print_scan(context.out, result, parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

Command recover_candidates_command()
{
    return Command{
        "recover candidates",
        "List the candidates a recovery scan stored, by original folder and name.",
        {"FOLDER", "SCAN_ID"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            const std::vector<RecoveryCandidate> candidates =
                context.container().recovery->candidates(project, parser.positionalArguments().at(1));
            if (parser.isSet("json")) {
                print_candidate_array(context.out, candidates, "");
                // The array writer stops at its closing bracket, so the final newline is added
                // here.
                context.out << "\n";
            } else {
                print_candidate_lines(context.out, candidates);
            }
            return EXIT_OK;
        },
    };
}

Command recover_restore_command()
{
    return Command{
        "recover restore",
        "Restore a scan's candidates into the folder DEST, each verified by size and SHA-256; nothing is "
        "overwritten.",
        {"FOLDER", "DEST"},
        [](QCommandLineParser& parser) {
            parser.addOption(QCommandLineOption("scan", "The scan whose candidates are restored.", "SCAN_ID"));
            parser.addOption(QCommandLineOption(
                "candidate", "Restore only this candidate (repeatable; in the order given).", "ID"));
            parser.addOption(QCommandLineOption("policy",
                                                "What happens when DEST already has a file of that name: cancel "
                                                "(the default), skip, \"rename automatically\" or overwrite (the "
                                                "old file is moved aside).",
                                                "POLICY"));
            parser.addOption(QCommandLineOption(
                "flat", "Put every file directly in DEST under its recovered name instead of its folders."));
            parser.addOption(QCommandLineOption(
                "allow-same-drive", "Restore even when DEST is on the drive a candidate is read from."));
            parser.addOption(json_option());
        },
        [](const QCommandLineParser& parser, Context& context) {
            const QString scan_id = parser.value("scan");
            // Catches both a missing option and an empty value.
            if (scan_id.isEmpty()) {
                throw UsageError("--scan SCAN_ID is required");
            }
            const fs::path destination = path_argument(parser, 1);
            RecoverOptions options;
            // Only set when given, so RecoverOptions keeps its own default policy.
            if (parser.isSet("policy")) {
                options.conflict_policy = parser.value("policy");
            }
            options.preserve_hierarchy = !parser.isSet("flat");
            options.allow_same_drive = parser.isSet("allow-same-drive");
            const Project project = context.project(parser);

            const RecoveryService& engine = *context.container().recovery;
            // Resolved before the progress line and the Ctrl-C handling exist, so an unknown id
            // ends the command with nothing restored. Without --candidate the list of names is
            // empty, which means the whole scan.
            const std::vector<RecoveryCandidate> candidates =
                selected_candidates(engine, project, scan_id, parser.values("candidate"));
            RecoveryOperationResult result;
            {
                LiveLine line(context.err, std::chrono::milliseconds(100));
                CountLine progress(line, "items");
                // The callbacks keep a reference to progress; off a terminal only cancel is set on
                // them, further down.
                RecoveryCallbacks callbacks = count_line_callbacks<RecoveryCallbacks>(progress);
                // Unlike a scan, a restore passes a notice, shown once on the first poll that sees
                // Ctrl-C.
                result = run_interruptible(
                    line,
                    [&](const CancelPoll& cancel) {
                        callbacks.cancel = cancel;
                        return engine.recover(project, candidates, destination, options, callbacks);
                    },
                    CANCELLING_AFTER_FILE);
            }
            print_records(context.out, record_json(result), parser.isSet("json"));
            // The full result is already printed when this is decided, so partial success is
            // visible. With 2 failures among 40 candidates the error stream says 2 of 40 items and
            // the exit code is EXIT_REFUSED, although others may have been restored.
            if (result.failed_files > 0) {
                context.err << format_thousands(result.failed_files).toStdString() << " of "
                            << format_thousands(static_cast<std::int64_t>(candidates.size())).toStdString()
                            << " items could not be restored.\n";
                return EXIT_REFUSED;
            }
            return EXIT_OK;
        },
    };
}

Command recover_journal_command()
{
    return project_listing_command(
        "recover journal", "List the recovery journal's checkpoints with their state, newest first.",
        "Show at most N checkpoints (1 to 1000).", 100,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            // records_json starts from an array, so an empty journal lists as an empty array, not
            // null.
            return records_json(container.recovery->recent(project, limit));
        });
}

Command recover_activity_command()
{
    return project_listing_command(
        "recover activity", "List restores and journal checkpoints together, newest first.",
        "Show at most N rows (1 to 1000).", 100,
        [](ApplicationContainer& container, const Project& project, std::int64_t limit) {
            return records_json(container.recovery->activity(project, limit));
        });
}

Command recover_verify_command()
{
    return Command{
        "recover verify",
        "Check the newest journal checkpoints against the project's files and count those that need attention.",
        {"FOLDER"},
        [](QCommandLineParser& parser) { parser.addOption(json_option()); },
        [](const QCommandLineParser& parser, Context& context) {
            const Project project = context.project(parser);
            // Checkpoints that need attention show only in the printed record; the exit code stays
            // EXIT_OK whatever the counts are.
            print_records(context.out, record_json(context.container().recovery->verify_all(project)),
                          parser.isSet("json"));
            return EXIT_OK;
        },
    };
}

} // namespace tsvo::cli
