/*
 * Checks what generate refuses, how it reads type labels, and the exact JSON and CSV it writes.
 * Rows go straight into asset.db and history.db, a report is made from them, and the file is
 * compared as text or after parsing. Recursive SQL fills the tables where a test needs a thousand
 * rows or more. Reports made within one test need different file names, because an existing target
 * is refused.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "report_fixture.hpp"
#include "services/reports/table_writers.hpp"

namespace tsvo {
namespace {

class ReportFormats : public testing::ReportFixture {};

// Cases with two faults show by their message which check comes first: existing target, then
// extension, then type, then folder. For example, taken.txt has a wrong extension too but is
// refused because it exists.
TEST_F(ReportFormats, RefusesInOrderBeforeTakingASerial)
{
    std::ofstream(out_dir() / "taken.json") << "{}";
    std::ofstream(out_dir() / "taken.txt") << "x";
    // What the link points to does not exist, so a check that follows links would call the name
    // free; the link itself must count as taken.
    std::filesystem::create_symlink(out_dir() / "nowhere", out_dir() / "dangling.csv");
    struct Case {
        const char* name;
        std::filesystem::path target;
        const char* type;
        const char* message;
    };
    const Case cases[] = {
        {"existing target", out_dir() / "taken.json", "nonsense", "A report already exists at the selected location."},
        {"existing .txt", out_dir() / "taken.txt", "audit", "A report already exists at the selected location."},
        {"dangling link", out_dir() / "dangling.csv", "audit", "A report already exists at the selected location."},
        {"extension", out_dir() / "new.txt", "nonsense", "Reports must use PDF, CSV, JSON, or HTML."},
        {"type", out_dir() / "missing" / "new.pdf", "Summary", "Choose a supported professional report type."},
        {"folder", out_dir() / "missing" / "new.pdf", "audit", "Choose an existing report destination folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            reports.generate(project, c.target, QString::fromUtf8(c.type));
            ADD_FAILURE() << "not refused";
        } catch (const UnsafeFileOperationError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Serial 00000001 shows that none of the six refusals used up a number. The upper-case
    // extension is accepted as CSV.
    const auto result = reports.generate(project, out_dir() / "first.CSV", QStringLiteral("audit"));
    EXPECT_EQ(result.metadata["serial"], "TSVO-REPORT-00000001");
    EXPECT_EQ(result.format_name.toStdString(), "CSV");
}

TEST_F(ReportFormats, FoldsTypeLabels)
{
    struct Case {
        const char* label;
        const char* type;
    };
    // Labels are trimmed and lower-cased, and the blank inside becomes an underscore: "Project
    // Summary" gives project_summary.
    const Case cases[] = {{"Project Summary", "project_summary"}, {"  HEALTH ", "health"}, {"clone", "clone"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result =
            reports.generate(project, out_dir() / ("r" + std::to_string(++n) + ".json"), QString::fromUtf8(c.label));
        EXPECT_EQ(result.metadata["report_type"], c.type);
    }
}

TEST_F(ReportFormats, JsonLayoutStreamsRowsSortedAndCompact)
{
    // Added in reverse order of path, so the expected output shows the sorting. The missing a.wav
    // counts among the assets but not in storage_bytes, which is 10 and not 15.
    add_asset("b/\xC3\xA9t\xC3\xA9.mov", 10, 20, "video/quicktime", std::string(64, 'a'));
    add_asset("a.wav", 5, 6, std::nullopt, std::nullopt, false);
    const auto result = reports.generate(project, out_dir() / "r.json", QStringLiteral("Audit"));
    EXPECT_EQ(result.asset_count, 2);
    EXPECT_EQ(result.generated_at.toStdString(), "2026-03-04T05:06:07.000000Z");
    // The head is indented, while each asset takes one line with its keys in alphabetical order.
    // The raw string is broken off around the accented name because \x escapes are not read inside
    // raw strings.
    const std::string expected = std::string(R"({
  "product": "Tessivar Production Vexo",
  "report_serial": "TSVO-REPORT-00000001",
  "report_type": "audit",
  "generated_at": "2026-03-04T05:06:07.000000Z",
  "user": "editor",
  "machine": "bay-3",
  "software_version": "0.7.0",
  "project": {
    "id": ")") + project.project_id.toStdString() + R"(",
    "name": "Night Shoot",
    "format_version": 1
  },
  "summary": {
    "assets": 2,
    "folders": 1,
    "storage_bytes": 10,
    "missing_assets": 1,
    "operations": 0,
    "errors": 0
  },
  "statistics": {
    "assets": 2,
    "folders": 1,
    "storage_bytes": 10,
    "missing_assets": 1,
    "operations": 0,
    "errors": 0
  },
  "warnings": [
    "1 indexed assets are unavailable."
  ],
  "errors": 0,
  "recommendations": [
    "Reconnect storage or run Smart Recovery."
  ],
  "assets_detail": [
    {"mime_type":null,"modified_ns":6,"present":false,"relative_path":"a.wav","sha256":null,"size":5},
    {"mime_type":"video/quicktime","modified_ns":20,"present":true,)"
                                 R"("relative_path":"b/)" "\xC3\xA9t\xC3\xA9" R"(.mov","sha256":")" +
                                 std::string(64, 'a') + R"(","size":10}
  ]
}
)";
    EXPECT_EQ(read_all(out_dir() / "r.json"), expected);
}

TEST_F(ReportFormats, JsonOfAProjectWithoutAssetsHasAnEmptyDetailList)
{
    reports.generate(project, out_dir() / "r.json");
    const std::string text = read_all(out_dir() / "r.json");
    // Without rows a blank line remains between the brackets; the text must still parse.
    EXPECT_NE(text.find("\"assets_detail\": [\n\n  ]\n}\n"), std::string::npos) << text;
    const auto parsed = nlohmann::json::parse(text);
    EXPECT_TRUE(parsed["assets_detail"].empty());
}

TEST_F(ReportFormats, CsvQuotesOnlyWhatNeedsItAndKeepsPathsAsStored)
{
    struct Case {
        const char* path;
        const char* field;
    };
    // A comma, quote, line feed or carriage return puts the field in quotes, and quotes inside it
    // are doubled. A leading =, + or @ changes nothing, nor do non-ASCII bytes.
    const Case cases[] = {
        {"plain.mov", "plain.mov"},
        {"a,b.mov", "\"a,b.mov\""},
        {"say \"hi\".mov", "\"say \"\"hi\"\".mov\""},
        {"two\nlines.mov", "\"two\nlines.mov\""},
        {"cr\r.mov", "\"cr\r.mov\""},
        {"=SUM(A1).mov", "=SUM(A1).mov"},
        {"+1.mov", "+1.mov"},
        {"@x.mov", "@x.mov"},
        {"caf\xC3\xA9.mov", "caf\xC3\xA9.mov"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv_field(c.path), c.field) << c.path;
    }
    add_asset("=SUM(A1).mov", 3, 4);
    add_asset("a,b.mov", 1, 2, "video/mp4", std::string(64, 'f'), false);
    const auto result = reports.generate(project, out_dir() / "r.csv", QStringLiteral("Rename"));
    EXPECT_EQ(result.asset_count, 2);
    // Records end in \r\n. An absent type or hash is an empty field, presence is 1 or 0, and the
    // first column repeats the folded report type.
    EXPECT_EQ(read_all(out_dir() / "r.csv"),
              "report_type,relative_path,size_bytes,modified_ns,mime_type,sha256,present\r\n"
              "rename,=SUM(A1).mov,3,4,,,1\r\n"
              "rename,\"a,b.mov\",1,2,video/mp4," + std::string(64, 'f') + ",0\r\n");
}

TEST_F(ReportFormats, StreamsMorePagesThanOneWithProgressAndCheckpoints)
{
    // Zero-padded names make path order equal number order: f00999 comes before f01000, whereas an
    // unpadded f1000 would come before f2. The progress check below needs this to derive the path
    // from the row number.
    connect().connect(project, "asset.db", [](db::Connection& c) {
        c.execute_script(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600) "
            "INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, created_ns, "
            "is_present, first_seen_at, last_seen_at, scan_generation) "
            "SELECT printf('f%05d', i), 'f', '', '', i, i, 0, 1, 't', 't', 'g' FROM n;");
    });
    std::vector<std::int64_t> reported;
    int checkpoints = 0;
    const auto result = reports.generate(
        project, out_dir() / "r.csv", QStringLiteral("audit"),
        [&](std::int64_t current, std::int64_t total, const QString& path) {
            EXPECT_EQ(total, 0);
            EXPECT_EQ(path.toStdString(), QStringLiteral("f%1").arg(current, 5, 10, QLatin1Char('0')).toStdString());
            reported.push_back(current);
        },
        [&] {
            // Returning false lets the run go on; true would cancel it.
            ++checkpoints;
            return false;
        });
    EXPECT_EQ(result.asset_count, 2600);
    // Ten calls for 2600 rows: progress is reported at intervals, not for each row.
    EXPECT_EQ(reported.size(), 10u);
    EXPECT_EQ(checkpoints, 2 * (2600 + 1));  // asked before and after each pause point
    const std::string text = read_all(out_dir() / "r.csv");
    // Rows 1000 and 1001 must be neighbours, with nothing lost or repeated between them.
    EXPECT_NE(text.find("audit,f01000,1000,1000,,,1\r\naudit,f01001,"), std::string::npos);
    EXPECT_TRUE(text.ends_with("audit,f02600,2600,2600,,,1\r\n"));
}

TEST_F(ReportFormats, TypeStatisticsComeFromTheLatestRowOfTheirOwnType)
{
    connect().connect(project, "history.db", [](db::Connection& c) {
        c.execute("INSERT INTO operations (serial, kind, status, started_at) VALUES ('o1', 'clone', 'failed', 't')");
        // The run o0 is stored later, but has the lower serial and no row in operations. The
        // sevens expected below show that the row stored last wins, whatever its serial.
        c.execute("INSERT INTO clone_runs VALUES ('o1', 'copy', 's', 'd', 9, 1, 2, 3, 4, 5, 12.0, 0.125, '{}')");
        c.execute("INSERT INTO clone_runs VALUES ('o0', 'copy', 's', 'd', 9, 7, 7, 7, 7, 7, 1e16, 0.125, '{}')");
    });
    reports.generate(project, out_dir() / "clone.pdf", QStringLiteral("clone"));
    reports.generate(project, out_dir() / "clone.json", QStringLiteral("clone"));
    reports.generate(project, out_dir() / "audit.json", QStringLiteral("audit"));
    reports.generate(project, out_dir() / "recovery.json", QStringLiteral("recovery"));
    const auto pdf = read_all(out_dir() / "clone.pdf");
    EXPECT_NE(pdf.find("(Copied Files: 7) Tj\nT*\n(Skipped Files: 7) Tj\nT*\n(Failed Files: 7) Tj\nT*\n"
                       "(Verified Files: 7) Tj\nT*\n(Duration Seconds: 10000000000000000.0) Tj\nT*\n"
                       "(Transfer Bytes Per Second: 0.125) Tj\nT*\n() Tj\nT*\n(WARNINGS)"),
              std::string::npos)
        << pdf;
    EXPECT_NE(pdf.find("(1 operation errors require review.)"), std::string::npos);
    const std::string json = read_all(out_dir() / "clone.json");
    // 1e16 is written out in digits with a trailing .0, not with an exponent, as in the PDF above.
    EXPECT_NE(json.find("    \"duration_seconds\": 10000000000000000.0,\n    \"transfer_bytes_per_second\": 0.125\n"),
              std::string::npos)
        << json;
    EXPECT_EQ(nlohmann::json::parse(json)["summary"]["duration_seconds"], 1e16);
    for (const char* name : {"audit.json", "recovery.json"}) {
        SCOPED_TRACE(name);
        // ordered_json keeps the keys as they stand in the file, so the dump checks their order
        // too. Neither type has a row of its own here, so just the six general figures appear and
        // no clone figures leak in.
        const auto statistics = nlohmann::ordered_json::parse(read_all(out_dir() / name))["statistics"];
        EXPECT_EQ(statistics.dump(),
                  R"({"assets":0,"folders":0,"storage_bytes":0,"missing_assets":0,"operations":1,"errors":1})");
    }
}

// 1000 is the smallest count that shows a thousands separator. One completed operation is added so
// that the operations count, 1001, differs from the error count, 1000. Failed operations bring a
// warning but no recommendation.
TEST_F(ReportFormats, MissingCountUsesThousandsAndErrorCountDoesNot)
{
    connect().connect(project, "asset.db", [](db::Connection& c) {
        c.execute_script(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
            "INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, created_ns, "
            "is_present, first_seen_at, last_seen_at, scan_generation) "
            "SELECT printf('m%05d', i), 'm', '', '', 1, 1, 0, 0, 't', 't', 'g' FROM n;");
    });
    connect().connect(project, "history.db", [](db::Connection& c) {
        c.execute_script("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                         "INSERT INTO operations (serial, kind, status, started_at) "
                         "SELECT 'o' || i, 'scan', CASE WHEN i <= 1000 THEN 'failed' ELSE 'completed' END, 't' "
                         "FROM n;");
    });
    reports.generate(project, out_dir() / "r.json", QStringLiteral("history"));
    const auto payload = nlohmann::ordered_json::parse(read_all(out_dir() / "r.json"));
    EXPECT_EQ(payload["warnings"].dump(),
              R"(["1,000 indexed assets are unavailable.","1000 operation errors require review."])");
    EXPECT_EQ(payload["errors"], 1000);
    EXPECT_EQ(payload["statistics"]["operations"], 1001);
    EXPECT_EQ(payload["recommendations"].dump(), R"(["Reconnect storage or run Smart Recovery."])");
}

} // namespace
} // namespace tsvo
