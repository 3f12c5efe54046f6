/*
 * Renders the summary as a single HTML page with its style sheet inline, returned as UTF-8.
 * Statistics become table rows in the iteration order of the JSON object, followed by the warnings
 * and recommendations. Text taken from the summary goes through html_escape() before it enters the
 * markup. The label helper is shared with the PDF report.
 */
#include "core/constants.hpp"
#include "core/html_escape.hpp"
#include "core/text.hpp"
#include "services/reports/summary_documents.hpp"

namespace tsvo {

namespace {

// Keep this text ASCII: it is converted with fromLatin1(), which would garble multi-byte
// characters.
constexpr const char* STYLE =
    "body{background:#15191d;color:#d7dbde;font:14px system-ui,-apple-system,'Segoe UI',sans-serif;margin:40px}"
    ".brand{color:#32dcc5;letter-spacing:.12em}"
    "h1{font-size:28px}"
    "table{border-collapse:collapse;width:100%;max-width:900px}"
    "th,td{border-bottom:1px solid #30383e;padding:10px;text-align:left}"
    "th{color:#8f9aa1;width:260px}"
    ".card{background:#20272c;border:1px solid #303b42;border-radius:8px;padding:24px;margin:18px 0}";

QString list_items(const QStringList& items, const QString& when_empty)
{
    QString html;
    // The placeholder goes through the same loop as real items, so it is escaped too and the list
    // always has an entry.
    for (const auto& item : items.isEmpty() ? QStringList{when_empty} : items) {
        html += QStringLiteral("<li>") + html_escape(item) + QStringLiteral("</li>");
    }
    return html;
}

} // namespace

QString report_label(const QString& key)
{
    QString spaced = key;
    // Underscores go first so that title_case() sees separate words: "project_summary" reaches it
    // as "project summary".
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return title_case(spaced);
}

std::string html_report(const ReportSummary& summary)
{
    const QString& type = summary.stamp.report_type;
    QString rows;
    for (const auto& [key, value] : summary.statistics.items()) {
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside the label would be taken for the second marker.
        rows += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
                    .arg(html_escape(report_label(QString::fromStdString(key))), html_escape(statistic_text(value)));
    }
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // The title keeps the raw type key with its underscores; only the heading uses the label form.
    html += QStringLiteral("<title>%1</title>\n").arg(html_escape(QStringLiteral("Tessivar ") + type));
    html += QStringLiteral("<style>%1</style>\n</head>\n<body>\n").arg(QString::fromLatin1(STYLE));
    html += QStringLiteral("<div class=\"brand\">TESSIVAR FILE VEXO\u2122</div>\n");
    html += QStringLiteral("<h1>%1</h1>\n").arg(html_escape(report_label(type)));
    html += QStringLiteral("<div class=\"card\"><table>\n%1</table></div>\n").arg(rows);
    // Warnings and recommendations share one card: the div opened here is closed by the next
    // append.
    html += QStringLiteral("<div class=\"card\"><h2>Warnings</h2><ul>%1</ul>\n")
                .arg(list_items(summary.warnings, QStringLiteral("None")));
    html += QStringLiteral("<h2>Recommendations</h2><ul>%1</ul></div>\n")
                .arg(list_items(summary.recommendations, QStringLiteral("No action required")));
    html += QStringLiteral("<p>Report %1 \u00b7 %2</p>\n</body>\n</html>\n")
                .arg(html_escape(summary.stamp.serial), html_escape(summary.stamp.generated_at));
    return html.toStdString();
}

} // namespace tsvo
