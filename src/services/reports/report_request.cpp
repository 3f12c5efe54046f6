/*
 * Turns an output path and a report label into a ReportRequest, or refuses with a message meant
 * for the user. validate_report_request expands the path once, runs the path checks on the
 * expanded form and returns that same form. The extension alone picks the format, and
 * report_format_extension supplies both the texts it is matched against and the display names.
 */
#include "services/reports/report_request.hpp"

#include <array>
#include <optional>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo {

namespace {

constexpr std::array<const char*, 7> REPORT_TYPES = {"audit",   "clone",    "health",         "rename",
                                                     "history", "recovery", "project_summary"};

// Only the last suffix counts: "audit.csv.PDF" gives ".pdf" and matches Pdf, while "audit" has no
// suffix and gives no format. A new ReportFormat value must join this list as well as the switch
// below.
std::optional<ReportFormat> format_of(const std::filesystem::path& target)
{
    const QString extension = QString::fromStdString(target.extension().string()).toLower();
    for (const auto format : {ReportFormat::Json, ReportFormat::Csv, ReportFormat::Html, ReportFormat::Pdf}) {
        if (extension == report_format_extension(format)) {
            return format;
        }
    }
    return std::nullopt;
}

} // namespace

QString folded_report_type(const QString& label)
{
    QString folded = casefold(label.trimmed());
    // Each blank becomes its own underscore, so two blanks between the words give
    // "project__summary", which matches no type.
    folded.replace(QLatin1Char(' '), QLatin1Char('_'));
    for (const char* type : REPORT_TYPES) {
        if (folded == QLatin1String(type)) {
            return folded;
        }
    }
    return {};
}

ReportRequest validate_report_request(const std::filesystem::path& output, const QString& report_type)
{
    const std::filesystem::path target = expand_user(output);
    if (exists_no_follow(target)) {
        throw UnsafeFileOperationError("A report already exists at the selected location.");
    }
    const auto format = format_of(target);
    if (!format) {
        throw UnsafeFileOperationError("Reports must use PDF, CSV, JSON, or HTML.");
    }
    const QString type = folded_report_type(report_type);
    if (type.isEmpty()) {
        throw UnsafeFileOperationError("Choose a supported professional report type.");
    }
    std::error_code error;
    // A bare "audit.csv" has an empty parent path, which is_directory would reject, so "." stands
    // in for the current folder.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, error)) {
        throw UnsafeFileOperationError("Choose an existing report destination folder.");
    }
    return ReportRequest{target, *format, type};
}

QString report_format_name(ReportFormat format)
{
    return report_format_extension(format).mid(1).toUpper();
}

QString report_format_extension(ReportFormat format)
{
    switch (format) {
    case ReportFormat::Json: return QStringLiteral(".json");
    case ReportFormat::Csv: return QStringLiteral(".csv");
    case ReportFormat::Html: return QStringLiteral(".html");
    case ReportFormat::Pdf: return QStringLiteral(".pdf");
    }
    return {};
}

} // namespace tsvo
