#pragma once

#include <cstdint>

#include <QString>

#include "services/reports/asset_rows.hpp"
#include "services/reports/report_callbacks.hpp"
#include "services/reports/report_file.hpp"
#include "services/reports/report_summary.hpp"

namespace tsvo {

// The JSON report: the summary payload with two-space indentation and, as
// its last member, "assets_detail": one compact object per asset (keys
// sorted) on a line of its own. Rows are streamed; a checkpoint precedes
// every row and progress follows every 250th. Returns the rows written.
std::int64_t write_json_report(ReportFile& file, const ReportSummary& summary, const db::ConnectionFactory& connect,
                               const ReportCallbacks& callbacks);

// The CSV report: a header and one CRLF-ended record per asset, fields
// quoted only when they hold a comma, a double quote, CR or LF. Paths are
// written exactly as stored, also those that begin like a spreadsheet
// formula: the file names files and is matched against them by scripts.
// Streaming, checkpoints and progress as for JSON.
std::int64_t write_csv_report(ReportFile& file, const ReportSummary& summary, const db::ConnectionFactory& connect,
                              const ReportCallbacks& callbacks);

// One CSV field, quoted when needed.
std::string csv_field(std::string_view text);

} // namespace tsvo
