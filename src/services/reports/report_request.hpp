#pragma once

#include <filesystem>

#include <QString>

namespace tsvo {

// The four file formats a report can take, chosen by the target's extension.
enum class ReportFormat { Json, Csv, Html, Pdf };

// A report target and type that passed every refusal.
struct ReportRequest {
    std::filesystem::path target{};
    ReportFormat format = ReportFormat::Json;
    QString report_type{};  // folded: "project_summary", "clone", ...
};

// The type a label names: trimmed, case-folded, blanks turned into
// underscores ("Project Summary" gives "project_summary"). Empty when the
// result is not one of the seven types.
QString folded_report_type(const QString& label);

// Resolves the target (a leading "~" is the home folder) and refuses, in
// this order, with UnsafeFileOperationError: a target that exists (a
// dangling link counts), an extension other than .json, .csv, .html, .pdf
// (any case), an unknown type, a folder that does not exist.
ReportRequest validate_report_request(const std::filesystem::path& output, const QString& report_type);

// "JSON", "CSV", "HTML", "PDF".
QString report_format_name(ReportFormat format);
// ".json", ".csv", ".html", ".pdf".
QString report_format_extension(ReportFormat format);

} // namespace tsvo
