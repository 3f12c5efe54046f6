/*
 * Carries one report export from request to published file. Validation runs first; then a stamp of
 * serial, time, user and machine is filled once and reused by the document, the event and the
 * returned result. The summary is read once and handed to the writer for the requested format.
 * That writer sees only the temporary file, and publish_report() alone brings the content to the
 * target.
 */
#include "services/report_service.hpp"

#include "core/errors.hpp"
#include "services/operation_checkpoint.hpp"
#include "services/project_event_log.hpp"
#include "services/project_service.hpp"
#include "services/reports/report_file.hpp"
#include "services/reports/report_publication.hpp"
#include "services/reports/report_request.hpp"
#include "services/reports/report_summary.hpp"
#include "services/reports/summary_documents.hpp"
#include "services/reports/table_writers.hpp"
#include "services/serial_service.hpp"
#include "utilities/identity.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

// Only an unset function selects the fallback; a source that returns an empty string is taken at
// its word.
QString from_or(const std::function<QString()>& source, QString (*fallback)())
{
    return source ? source() : fallback();
}

// Writes the whole report into `file` and returns the asset count of the
// result: rows written for JSON and CSV, the project's assets otherwise.
std::int64_t write_report(ReportFile& file, ReportFormat format, const ReportSummary& summary,
                          const db::ConnectionFactory& connect, const ReportCallbacks& callbacks)
{
    // JSON and CSV return from inside the switch with the count their writer reports. HTML and PDF
    // are built as one string in memory and have no row count, so they go on to the statistic
    // below.
    switch (format) {
    case ReportFormat::Json: return write_json_report(file, summary, connect, callbacks);
    case ReportFormat::Csv: return write_csv_report(file, summary, connect, callbacks);
    case ReportFormat::Html: file.write(html_report(summary)); break;
    case ReportFormat::Pdf: file.write(pdf_report(summary)); break;
    }
    return summary.statistics["assets"].get<std::int64_t>();
}

} // namespace

// The three shared pointers must not be null, since generate() dereferences them without a check.
// The functions in the environment may be empty.
ReportService::ReportService(db::ConnectionFactory connect, std::shared_ptr<const ProjectVexoService> projects,
                             std::shared_ptr<const SerialService> serials,
                             std::shared_ptr<const ProjectEventLog> events, ReportEnvironment environment)
    : connect_(std::move(connect)), projects_(std::move(projects)), serials_(std::move(serials)),
      events_(std::move(events)), environment_(std::move(environment))
{
}

ReportResult ReportService::generate(const Project& project, const std::filesystem::path& output,
                                     const QString& report_type, const ReportProgress& progress,
                                     const std::function<bool()>& cancel, const std::function<void()>& pause) const
{
    const ReportRequest request = validate_report_request(output, report_type);
    ReportStamp stamp;
    // The serial has to be in the stamp before the summary is read, because the summary carries
    // the stamp into the document.
    stamp.serial = serials_->next_report_serial(project);
    stamp.report_type = request.report_type;
    stamp.generated_at = from_or(environment_.now, &utc_now);
    stamp.user = from_or(environment_.user, &os_user_name);
    stamp.machine = from_or(environment_.machine, &host_name);
    // The placeholder also replaces an empty result from an injected machine source; the user name
    // gets no such treatment.
    if (stamp.machine.isEmpty()) {
        stamp.machine = QStringLiteral("Unknown Machine");
    }
    const ReportCallbacks callbacks{progress, cancel, pause};

    const std::filesystem::path temporary = report_temporary_path(request.target);
    std::int64_t asset_count = 0;
    {
        // Opened outside the try block: if exclusive creation fails because the name exists, the
        // handler must not delete a file this run did not create.
        ReportFile file(temporary);
        try {
            // The metrics are computed inside the try block, so a failure there also removes the
            // temporary file created just above.
            const ReportSummary summary = read_report_summary(connect_, project, projects_->metrics(project), stamp);
            // HTML and PDF get no later checkpoint from write_report(), which passes the callbacks
            // only to the JSON and CSV writers.
            operation_checkpoint(callbacks, REPORT_CANCEL_MESSAGE);
            asset_count = write_report(file, request.format, summary, connect_, callbacks);
            // The last part of the report may still be in the buffer, so publishing before this
            // call could expose a truncated file.
            file.finish();
            publish_report(temporary, request.target);
        } catch (...) {
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing, so the caller receives
            // the original exception.
            std::filesystem::remove(temporary, ignored);
            throw;
        }
    }
    // A link or copy that published the report may have left the hidden
    // name behind; the report itself is done either way.
    std::error_code ignored;
    // A name that is already gone is not an error for this call, so the case needs no test.
    std::filesystem::remove(temporary, ignored);

    const JsonObject context{{"serial", stamp.serial.toStdString()},
                             {"format", report_format_extension(request.format).toStdString()},
                             {"report_type", stamp.report_type.toStdString()},
                             {"assets", asset_count}};
    events_->write_after_commit(project, QStringLiteral("INFO"), QStringLiteral("Reports Vexo"),
                                QStringLiteral("Professional report generated"), context);

    const JsonObject metadata{{"serial", stamp.serial.toStdString()},
                              {"report_type", stamp.report_type.toStdString()}};
    return ReportResult{request.target, report_format_name(request.format), asset_count, stamp.generated_at,
                        metadata};
}

} // namespace tsvo
