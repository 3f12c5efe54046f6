/*
 * Generates HTML, JSON and PDF reports for a test project and compares what was written with what
 * is expected. Each test first stores a health run in logs.db, where scores and recommendations
 * come from, then calls generate and reads the file back. The PDF is checked twice: its offsets
 * and lengths are compared with the actual bytes, and the poppler tools read it where they are
 * installed. Without those tools the PDF test ends as skipped after the first check.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "report_fixture.hpp"

namespace tsvo {
namespace {

// What the command prints on standard output.
std::string run(const std::string& command)
{
    std::string output;
    // If the pipe cannot be opened the result is an empty string, the same as for a command that
    // prints nothing. The PDF test takes an empty answer to mean that pdftotext is absent.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

class ReportDocuments : public testing::ReportFixture {
protected:
    // The five scores differ, 91 to 95, so a score shown under the wrong label fails the test. The
    // JSON text is bound as a parameter, so quotes in it need no SQL escaping.
    void add_health_run(const std::string& detail_json)
    {
        connect().connect(project, "logs.db", [&](db::Connection& c) {
            c.execute("INSERT INTO health_runs (checked_at, trigger_name, project_score, storage_score, "
                      "folder_score, asset_score, database_score, detail_json) VALUES ('t', 'manual', 91, 92, 93, "
                      "94, 95, ?)",
                      {detail_json});
        });
    }
};

TEST_F(ReportDocuments, HtmlLayoutEscapesEveryInsertedText)
{
    // The asset has 1500 bytes but is not present: it counts as an asset and as missing, yet
    // Storage Bytes stays 0. It also brings the built-in recommendation that must follow the two
    // stored ones.
    add_asset("a.mov", 1500, 1, std::nullopt, std::nullopt, false);
    add_health_run(R"({"recommendations": ["<script>alert('x')</script>", "Check \"A\" & B"]})");
    reports.generate(project, out_dir() / "r.HTML");
    const std::string html = read_all(out_dir() / "r.HTML");
    const std::string expected_body =
        "<div class=\"brand\">TESSIVAR FILE VEXO\xE2\x84\xA2</div>\n"
        "<h1>Project Summary</h1>\n"
        "<div class=\"card\"><table>\n"
        "<tr><th>Assets</th><td>1</td></tr>\n"
        "<tr><th>Folders</th><td>1</td></tr>\n"
        "<tr><th>Storage Bytes</th><td>0</td></tr>\n"
        "<tr><th>Missing Assets</th><td>1</td></tr>\n"
        "<tr><th>Operations</th><td>0</td></tr>\n"
        "<tr><th>Errors</th><td>0</td></tr>\n"
        "<tr><th>Project Health</th><td>91</td></tr>\n"
        "<tr><th>Storage Health</th><td>92</td></tr>\n"
        "<tr><th>Folder Health</th><td>93</td></tr>\n"
        "<tr><th>Asset Health</th><td>94</td></tr>\n"
        "<tr><th>Database Health</th><td>95</td></tr>\n"
        "</table></div>\n"
        "<div class=\"card\"><h2>Warnings</h2><ul><li>1 indexed assets are unavailable.</li></ul>\n"
        "<h2>Recommendations</h2><ul><li>&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;</li>"
        "<li>Check &quot;A&quot; &amp; B</li><li>Reconnect storage or run Smart Recovery.</li></ul></div>\n"
        "<p>Report TSVO-REPORT-00000001 \xC2\xB7 2026-03-04T05:06:07.000000Z</p>\n"
        "</body>\n</html>\n";
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<title>Tessivar project_summary</title>\n<style>"))
        << html;
    EXPECT_TRUE(html.ends_with("</style>\n</head>\n<body>\n" + expected_body)) << html;
    // The style sheet lies between the two parts compared above; its rules are looked for singly,
    // so their order is free.
    for (const char* style : {"background:#15191d", "color:#d7dbde", "14px", "margin:40px", "color:#32dcc5",
                              "letter-spacing:.12em", "font-size:28px", "border-collapse:collapse", "width:100%",
                              "max-width:900px", "border-bottom:1px solid #30383e", "padding:10px",
                              "text-align:left", "color:#8f9aa1", "width:260px", "background:#20272c",
                              "border:1px solid #303b42", "border-radius:8px", "padding:24px", "margin:18px 0"}) {
        EXPECT_NE(html.find(style), std::string::npos) << style;
    }
}

TEST_F(ReportDocuments, UnreadableHealthRecommendationsAreLeftOut)
{
    // Unreadable in four ways: not JSON, an array instead of an object, a list holding a number,
    // and a string instead of a list. In the third case one bad entry drops the whole list, "ok"
    // included.
    const char* details[] = {"not json", "[1]", R"({"recommendations": ["ok", 3]})", R"({"recommendations": "x"})"};
    int n = 0;
    for (const char* detail : details) {
        SCOPED_TRACE(detail);
        add_health_run(detail);
        const auto target = out_dir() / ("r" + std::to_string(++n) + ".json");
        reports.generate(project, target, QStringLiteral("health"));
        const auto payload = nlohmann::json::parse(read_all(target));
        // No asset is missing, so no built-in recommendation fills the list. The score has its own
        // column and survives the unreadable detail.
        EXPECT_TRUE(payload["recommendations"].empty());
        EXPECT_EQ(payload["statistics"]["database_health"], 95);
    }
}

// Checks the file's own bookkeeping: each xref entry points at its object,
// /Length is the stream's byte count and startxref points at the table.
void expect_consistent_pdf(const std::string& pdf)
{
    // The heading "xref\n0 6\n" is 9 characters long and each entry after it 20, so the entry of
    // object 2 starts at xref + 9 + 40. A failing ASSERT leaves only this helper, not the calling
    // test.
    const auto xref = pdf.rfind("xref\n0 6\n");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_TRUE(pdf.ends_with("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
                              "\n%%EOF\n"));
    EXPECT_EQ(pdf.substr(xref + 9, 20), "0000000000 65535 f \n");
    for (int object = 1; object <= 5; ++object) {
        const std::size_t offset = std::stoul(pdf.substr(xref + 9 + 20 * object, 10));
        EXPECT_EQ(pdf.substr(xref + 9 + 20 * object + 10, 10), " 00000 n \n");
        // The heading is the object number plus the 7 characters of " 0 obj\n".
        EXPECT_EQ(pdf.substr(offset, std::to_string(object).size() + 7), std::to_string(object) + " 0 obj\n");
    }
    const auto length_at = pdf.find("<< /Length ");
    const std::size_t length = std::stoul(pdf.substr(length_at + 11));
    const auto stream_at = pdf.find("stream\n", length_at) + 7;
    // Compares everything from the end of the stream to the end of the file, so a /Length that is
    // off by one shifts the text and fails.
    EXPECT_EQ(pdf.substr(stream_at + length), "\nendstream\nendobj\n5 0 obj\n"
                                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                               "/Encoding /WinAnsiEncoding >>\nendobj\n" + pdf.substr(xref));
}

class ReportPdf : public testing::ReportFixture {
protected:
    ReportPdf()
    {
        project.name = QString::fromUtf8("Caf\xC3\xA9 (Nuit) \\ \xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE \xF0\x9F\x8E\xAC");
    }
};

TEST_F(ReportPdf, OnePageOfLatin1TextCutAfter52Lines)
{
    std::string recommendations = "[";
    for (int i = 1; i <= 60; ++i) {
        recommendations += (i > 1 ? ",\"Step " : "\"Step ") + std::to_string(i) + "\"";
    }
    connect().connect(project, "logs.db", [&](db::Connection& c) {
        c.execute("INSERT INTO health_runs (checked_at, trigger_name, project_score, storage_score, folder_score, "
                  "asset_score, database_score, detail_json) VALUES ('t', 'm', 1, 2, 3, 4, 5, ?)",
                  {"{\"recommendations\":" + recommendations + "]}"});
    });
    const auto result = reports.generate(project, out_dir() / "r.pdf", QStringLiteral("health"));
    EXPECT_EQ(result.format_name.toStdString(), "PDF");
    const std::string pdf = read_all(out_dir() / "r.pdf");
    ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n"
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 842] /Resources << /Font << "
                                "/F1 5 0 R >> >> /Contents 4 0 R >>\nendobj\n4 0 obj\n"));
    expect_consistent_pdf(pdf);
    EXPECT_NE(pdf.find("stream\nBT\n/F1 10 Tf\n48 790 Td\n14 TL\n(TESSIVAR FILE VEXO) Tj\nT*\n(HEALTH) Tj\nT*\n"
                       "(Project: Caf\xE9 \\(Nuit\\) \\\\ ???? ?) Tj\nT*\n"),
              std::string::npos);
    // 7 header lines, 2 + 11 statistics, 3 warning lines, 2 + 27 recommendations.
    EXPECT_NE(pdf.find("(Step 27) Tj\nT*\nET\nendstream"), std::string::npos);
    EXPECT_EQ(pdf.find("(Step 28)"), std::string::npos);

    if (run("command -v pdftotext").empty()) {
        GTEST_SKIP() << "poppler-utils is not installed; the PDF was checked by its own structure only";
    }
    const auto file = (out_dir() / "r.pdf").string();
    // Error output is merged in, so that the search for "Syntax" below sees poppler's complaints
    // about the file.
    const std::string info = run("pdfinfo '" + file + "' 2>&1");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +612 x 842 pts"))) << info;
    EXPECT_EQ(info.find("Syntax"), std::string::npos) << info;
    const std::string text = run("pdftotext -layout '" + file + "' -");
    EXPECT_NE(text.find("Project: Caf\xC3\xA9 (Nuit) \\ ???? ?"), std::string::npos) << text;
    EXPECT_NE(text.find("Step 27"), std::string::npos);
}

} // namespace
} // namespace tsvo
