/*
 * Assembles a one-page PDF by hand. The summary becomes a list of text lines, the lines become a
 * content stream, and the stream is embedded in one of five numbered objects. Byte offsets are
 * noted while the objects are appended, because the cross-reference table after them must state
 * where each begins. Object order, the references between objects and the table size therefore
 * have to change together.
 */
#include <array>
#include <cstdio>
#include <vector>

#include "core/constants.hpp"
#include "services/reports/summary_documents.hpp"

namespace tsvo {

namespace {

constexpr qsizetype PRINTED_LINES = 52;

// Latin-1 bytes of the text, one "?" per code point outside Latin-1 (also
// above U+FFFF), with the string delimiters and backslash escaped.
std::string pdf_string_text(const QString& text)
{
    std::string bytes;
    for (const char32_t code_point : text.toUcs4()) {
        // A bare parenthesis could end the PDF string early or leave it open: "Logs (old)" is
        // written as "Logs \(old\)".
        if (code_point == U'\\' || code_point == U'(' || code_point == U')') {
            bytes += '\\';
        }
        bytes += code_point <= 0xFF ? static_cast<char>(code_point) : '?';
    }
    return bytes;
}

// Cross-reference entries have a fixed width of 20 bytes, so offsets are padded with zeros: 15
// becomes "0000000015".
std::string ten_digits(std::size_t value)
{
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%010zu", value);
    return buffer.data();
}

} // namespace

// With no warnings or recommendations, 15 lines are fixed, which leaves room for 37 statistics on
// the page. Recommendations come last and are the first to be cut.
QStringList pdf_report_lines(const ReportSummary& summary)
{
    QString type = summary.stamp.report_type;
    type.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList lines{
        QStringLiteral("TESSIVAR FILE VEXO"),
        type.toUpper(),
        QStringLiteral("Project: ") + summary.project.name,
        QStringLiteral("Date: ") + summary.stamp.generated_at,
        QStringLiteral("User: ") + summary.stamp.user,
        QStringLiteral("Machine: ") + summary.stamp.machine,
        QStringLiteral("Software Version: ") + QString::fromUtf8(APP_VERSION.data(), APP_VERSION.size()),
        QString(),
        QStringLiteral("STATISTICS"),
    };
    for (const auto& [key, value] : summary.statistics.items()) {
        lines.append(report_label(QString::fromStdString(key)) + QStringLiteral(": ") + statistic_text(value));
    }
    lines << QString() << QStringLiteral("WARNINGS");
    lines << (summary.warnings.isEmpty() ? QStringList{QStringLiteral("None")} : summary.warnings);
    lines << QString() << QStringLiteral("RECOMMENDATIONS");
    lines << (summary.recommendations.isEmpty() ? QStringList{QStringLiteral("No action required")}
                                                : summary.recommendations);
    return lines;
}

std::string pdf_report(const ReportSummary& summary)
{
    // TL sets the line step that T* uses; without it the step is zero and the lines would print
    // over each other. F1 must match the font name in the page's resources.
    std::string content = "BT\n/F1 10 Tf\n48 790 Td\n14 TL";
    for (const auto& line : pdf_report_lines(summary).mid(0, PRINTED_LINES)) {
        content += "\n(" + pdf_string_text(line) + ") Tj\nT*";
    }
    content += "\nET";

    // An object's number is its position here plus one, so "4 0 R" means the fourth entry. Length
    // counts the content bytes alone, without the line break before endstream.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        // Without a declared encoding Helvetica's own applies and Latin-1
        // letters such as "é" print as other glyphs.
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended. The header above is 9 + 6 = 15 bytes
        // long, so object 1 starts at 15.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Six entries: the free entry 0 and the five objects. The space before each line break is part
    // of the fixed entry width.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (const auto offset : offsets) {
        pdf += ten_digits(offset) + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace tsvo
