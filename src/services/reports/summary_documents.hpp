#pragma once

#include <string>

#include <QString>

#include "services/reports/report_summary.hpp"

namespace tsvo {

// A statistic key or report type as a heading: underscores turned into
// blanks, every word capitalised ("storage_bytes" gives "Storage Bytes").
QString report_label(const QString& key);

// The one-page HTML summary (UTF-8), every inserted text escaped.
std::string html_report(const ReportSummary& summary);

// The text lines of the PDF summary, before the 52-line cut.
QStringList pdf_report_lines(const ReportSummary& summary);

// The one-page PDF summary: Helvetica 10 pt with the WinAnsi encoding, the
// first 52 lines only, text converted to Latin-1 ("?" outside it).
std::string pdf_report(const ReportSummary& summary);

} // namespace tsvo
