/*
 * Runs the `recover` subcommands through `run_cli` against a temporary project and checks exit
 * status, both output streams, the project's databases and the files on disk. The fixture builds a
 * fresh project, card image and destination folder for each test; the tests that restore from the
 * card scan it first, because `restore` takes its candidates from a stored scan id. Refusals are
 * checked by comparing a snapshot of row counts and destination paths before and after the
 * command. Successful runs are checked against the exact bytes planted in the image, so offsets,
 * sizes and names in the expectations all derive from the constants and byte builders at the top.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "database/project_database_foundation.hpp"
#include "support/file_layout.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tsvo::testing::read_all;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// The expected names carry these offsets as twelve hexadecimal digits, so 0x100000 becomes
// `Recovered_000000100000`, while the text listing prints the same offset in decimal as 1,048,576.
// Moving a picture means changing those expectations too.
constexpr std::int64_t JPEG_AT = 0x100000;
constexpr std::int64_t PNG_AT = 0x900000;
// Both pictures must end before this size: the PNG starts at 9,437,184 and ends 3,016 bytes later,
// well short of 12,582,912. The scan is also expected to report this number as its
// `scanned_bytes`.
constexpr std::int64_t IMAGE_SIZE = 12 * 1024 * 1024;

// A small JPEG and PNG: header, a body free of any signature, footer.
std::string jpeg_bytes()
{
    // 4 + 4,000 + 2 = 4,006 bytes. The size filter cases and the "4,006 bytes" listing text depend
    // on this total.
    return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(4000, 'J') + std::string("\xFF\xD9", 2);
}
std::string png_bytes()
{
    // 8 + 3,000 + 8 = 3,016 bytes, smaller than the JPEG, so that one size limit can keep either
    // picture and drop the other. The lengths are passed explicitly and must match the escaped
    // bytes.
    return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'P') + std::string("IEND\xAE\x42\x60\x82", 8);
}

// A sparse image of `size` bytes holding `items` at their offsets.
void write_image(const fs::path& image, std::int64_t size,
                 const std::vector<std::pair<std::int64_t, std::string>>& items)
{
    // Truncating first drops anything an earlier file held, so the extension below reads as zeros
    // outside the planted items.
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The fatal assertions need a function returning void, and they leave this helper alone: the
    // caller carries on after a failure here.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    for (const auto& [offset, bytes] : items) {
        // `pwrite` may write fewer bytes than asked without reporting an error, so the count is
        // compared with the full size. It takes its own offset, so the items may come in any
        // order.
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
}

// A project "Project", a card image "card.img" holding a JPEG and a PNG,
// and an empty folder "Restored" to restore into.
class RecoveryCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root());
        fs::create_directories(restored());
        project = foundation.create(root(), "Night Shoot");
        write_image(image(), IMAGE_SIZE, {{JPEG_AT, jpeg_bytes()}, {PNG_AT, png_bytes()}});
    }

    fs::path root() const { return dir / "Project"; }
    fs::path image() const { return dir / "card.img"; }
    fs::path restored() const { return dir / "Restored"; }

    // Puts the project folder right after the subcommand, where the command line expects it, and
    // appends the rest unchanged. A case that leaves out the project or the subcommand has to call
    // `run_cli` itself.
    Result recover(const QString& subcommand, const QStringList& arguments) const
    {
        return run_cli(QStringList{"recover", subcommand, text(root())} + arguments);
    }

    // Scans the card; returns the scan's JSON record.
    Json scan_card() const
    {
        // A function that returns a value can't use the fatal assertions, so the status is checked
        // softly and the output is parsed just when the scan succeeded. Otherwise a failed scan
        // would surface as a JSON parse exception and hide the error text.
        const Result scanned = recover("scan", {text(image()), "--json"});
        EXPECT_EQ(scanned.status, 0) << scanned.err;
        return scanned.status == 0 ? Json::parse(scanned.out) : Json::object();
    }

    // Reads the first cell of the first row as an integer, so the query has to return at least one
    // row. `SELECT count(*)` does so even for an empty table.
    std::int64_t count(const std::string& database, const std::string& sql) const
    {
        return foundation.connect(project, database, [&](db::Connection& c) { return c.query(sql)[0][0].as_int(); });
    }
    // Changes `recovery.db` directly, to set up states that the tests don't reach through
    // commands, such as a damaged candidate or a checkpoint with an unreadable manifest.
    void execute(const std::string& sql) const
    {
        foundation.connect(project, "recovery.db", [&](db::Connection& c) { c.execute(sql); });
    }

    // What a refused command must leave as it was.
    struct Recorded {
        std::int64_t scans, candidates, operations, items, history;
        std::set<std::string> restored;
        // The defaulted comparison covers each field in turn, so a count added to the struct is
        // compared without further changes, provided `recorded` fills it.
        bool operator==(const Recorded&) const = default;
    };
    Recorded recorded() const
    {
        std::set<std::string> files;
        // The iterator yields folders as well as files, so a command that is refused after
        // creating an empty subfolder still shows up as a difference.
        for (const auto& entry : fs::recursive_directory_iterator(restored())) {
            files.insert(entry.path().lexically_relative(restored()).generic_string());
        }
        return {count("recovery.db", "SELECT count(*) FROM recovery_scans"),
                count("recovery.db", "SELECT count(*) FROM recovery_candidates"),
                count("recovery.db", "SELECT count(*) FROM recovery_operations"),
                count("recovery.db", "SELECT count(*) FROM recovery_items"),
                count("history.db", "SELECT count(*) FROM operations"),
                files};
    }

    TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
};

// Each case breaks the command line in one way: a missing argument, an option without its value,
// an unknown option, a value that doesn't parse, or an argument too many. The dates cover a month
// that doesn't exist, a day that doesn't exist (30 February) and a wrong format. The project and
// card paths are real, so the refusal comes from the usage alone.
TEST_F(RecoveryCliTest, BadUsageExitsWithTwo)
{
    const QString project_folder = text(root());
    const QString card = text(image());
    const std::vector<QStringList> cases = {
        {"recover"},
        {"recover", "scan", project_folder},
        {"recover", "scan", project_folder, card, "--bogus"},
        {"recover", "scan", project_folder, card, "--mode"},
        {"recover", "scan", project_folder, card, "--min-size", "ten"},
        {"recover", "scan", project_folder, card, "--max-size", "-1"},
        {"recover", "scan", project_folder, card, "--from", "2024-13-01"},
        {"recover", "scan", project_folder, card, "--to", "18.12.2026"},
        {"recover", "scan", project_folder, card, "--from", "2024-02-30"},
        {"recover", "candidates", project_folder},
        {"recover", "restore", project_folder, text(restored())},
        {"recover", "restore", project_folder, text(restored()), "--scan", ""},
        {"recover", "journal", project_folder, "--limit", "many"},
        {"recover", "activity", project_folder, "--limit"},
        {"recover", "verify", project_folder, text(restored())},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Result result = run_cli(arguments);
        EXPECT_EQ(result.status, EXIT_USAGE) << result.err;
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // Checked once after the loop, since nothing may accumulate over the cases: most of the scan
    // cases name a real card, and still no scan row may have been written.
    EXPECT_EQ(recorded(), (Recorded{0, 0, 0, 0, 0, {}}));
}

// These command lines are well formed, but the request can't be carried out, which gives
// `EXIT_REFUSED` instead of `EXIT_USAGE`. The scan beforehand gives the restore cases a valid id
// to work with, so the tables aren't empty here and each case compares its own before and after.
TEST_F(RecoveryCliTest, RefusalsRecordNothing)
{
    const Json scan = scan_card();
    ASSERT_EQ(scan["candidates"].size(), 2u);
    const QString scan_id = QString::fromStdString(scan["scan_id"].get<std::string>());
    const QString to = text(restored());
    // The card and the destination share one temporary folder and therefore one drive. The restore
    // cases pass this option so that the drive refusal can't take the place of the one they name;
    // the last case leaves it out to provoke exactly that refusal.
    const QString same_drive = "--allow-same-drive";

    struct Refusal {
        const char* name;
        QString subcommand;
        QStringList arguments;
        std::string message;
    };
    const std::vector<Refusal> cases = {
        {"an unknown mode", "scan", {text(image()), "--mode", "thorough"},
         "Recovery mode must be Quick, Deep, Smart, or Global."},
        {"a missing source", "scan", {text(dir / "no-such.img")}, "The selected recovery source is unavailable."},
        {"an unknown candidate", "restore", {to, "--scan", scan_id, "--candidate", "nope", same_drive},
         "No candidate nope in scan " + scan_id.toStdString() + "."},
        {"a scan without candidates", "restore", {to, "--scan", "no-such-scan", same_drive},
         "Select at least one recoverable item."},
        {"a missing destination", "restore", {text(dir / "Missing"), "--scan", scan_id, same_drive},
         "Choose an existing recovery destination folder."},
        {"a file as destination", "restore", {text(image()), "--scan", scan_id, same_drive},
         "Choose an existing recovery destination folder."},
        {"an unknown policy", "restore", {to, "--scan", scan_id, "--policy", "replace", same_drive},
         "Choose Cancel, Skip, Rename Automatically, or Overwrite."},
        {"the source's drive", "restore", {to, "--scan", scan_id},
         "Recovery destination is on the source drive. Choose a different drive or explicitly override the "
         "warning."},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const Recorded before = recorded();
        const Result refused = recover(refusal.subcommand, refusal.arguments);
        EXPECT_EQ(refused.status, EXIT_REFUSED);
        // The whole error stream is compared, so an additional warning or a missing line end fails
        // the case as well.
        EXPECT_EQ(refused.err, refusal.message + "\n");
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        EXPECT_EQ(recorded(), before);
    }
}

// A scan of the card finds both pictures where they lie; the stored
// candidates list them; a restore writes them, verified, under their
// recovered paths.
TEST_F(RecoveryCliTest, ACardIsScannedListedAndRestored)
{
    const Json scan = scan_card();
    // No `--mode` was given, so this also fixes quick as the default mode.
    EXPECT_EQ(scan["mode"], "quick");
    EXPECT_EQ(scan["source"], image().string());
    EXPECT_EQ(scan["scanned_bytes"], IMAGE_SIZE);
    const Json& found = scan["candidates"];
    ASSERT_EQ(found.size(), 2u) << found.dump(2);
    struct Expected {
        std::int64_t offset;
        std::string bytes, extension, hierarchy;
    };
    // Listed in ascending offset, because the loop pairs the entries with the scan's candidates by
    // index.
    const std::vector<Expected> expected = {
        {JPEG_AT, jpeg_bytes(), ".jpg", "Recovered/JPG/Recovered_000000100000.jpg"},
        {PNG_AT, png_bytes(), ".png", "Recovered/PNG/Recovered_000000900000.png"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].hierarchy);
        EXPECT_EQ(found[i]["offset"], expected[i].offset);
        EXPECT_EQ(found[i]["length"], static_cast<std::int64_t>(expected[i].bytes.size()));
        EXPECT_EQ(found[i]["extension"], expected[i].extension);
        EXPECT_EQ(found[i]["status"], "Carved");
        EXPECT_EQ(found[i]["hierarchy_relative"], expected[i].hierarchy);
        EXPECT_EQ(found[i]["source_path"], image().string());
    }
    const QString scan_id = QString::fromStdString(scan["scan_id"].get<std::string>());

    // The listing gives what the scan stored; the text forms give one line a candidate.
    const Result listed = recover("candidates", {scan_id, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // `ordered_json` keeps members in the order they were written, so equality here covers the
    // order of the fields as well as their values.
    EXPECT_EQ(Json::parse(listed.out), found);
    const std::string jpeg_id = found[0]["candidate_id"];
    const std::string png_id = found[1]["candidate_id"];
    const Result lines = recover("candidates", {scan_id});
    ASSERT_EQ(lines.status, 0) << lines.err;
    // `rfind` with position 0 can match at the very start and nowhere else, which makes this a
    // test that the output begins with the JPEG's line. Sizes and offsets are printed with
    // thousands separators.
    EXPECT_EQ(lines.out.rfind(jpeg_id + "  Carved  4,006 bytes  Recovered/JPG/Recovered_000000100000.jpg  from "
                                  + image().string() + " at offset 1,048,576\n",
                              0),
              0u)
        << lines.out;
    // The leading line break requires the PNG's id to start a line of its own after the first.
    EXPECT_NE(lines.out.find("\n" + png_id + "  Carved  "), std::string::npos) << lines.out;
    // An unknown scan id gives an empty listing here, whereas a restore from an unknown scan is
    // refused.
    EXPECT_EQ(recover("candidates", {"no-such-scan"}).out, "No candidates.\n");

    // This scan gets stored too, under an id of its own. The restore further down still uses the
    // first scan's id, so the two don't mix.
    const Result text_scan = recover("scan", {text(image())});
    ASSERT_EQ(text_scan.status, 0) << text_scan.err;
    EXPECT_NE(text_scan.out.find("\nmode: quick\nsource: " + image().string() + "\ncandidates: 2\nscanned_bytes: "
                                 + std::to_string(IMAGE_SIZE) + "\n"),
              std::string::npos)
        << text_scan.out;
    EXPECT_NE(text_scan.out.find("  Carved  3,016 bytes  Recovered/PNG/"), std::string::npos) << text_scan.out;

    const Result restore = recover("restore", {text(restored()), "--scan", scan_id, "--allow-same-drive", "--json"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    const Json result = Json::parse(restore.out);
    // Collected in output order, so the check below fails when a field is added, removed or moved.
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"operation_serial", "source_drive", "destination", "method",
                                              "recovered_files", "recovered_folders", "failed_files",
                                              "skipped_files", "bytes_recovered", "duration_seconds"}));
    EXPECT_EQ(result["recovered_files"], 2);
    // Counts the folders that received a file, `Recovered/JPG` and `Recovered/PNG`; the
    // `Recovered` folder above them isn't included, or the number would be 3. The flat restore in
    // a later test gives 1.
    EXPECT_EQ(result["recovered_folders"], 2);
    EXPECT_EQ(result["failed_files"], 0);
    // 4,006 + 3,016 = 7,022 bytes.
    EXPECT_EQ(result["bytes_recovered"], static_cast<std::int64_t>(jpeg_bytes().size() + png_bytes().size()));
    EXPECT_EQ(result["destination"], restored().string());
    // The method of a restore is the mode of the scan its candidates came from.
    EXPECT_EQ(result["method"], "quick");
    for (const auto& item : expected) {
        EXPECT_EQ(read_all(restored() / item.hierarchy), item.bytes) << item.hierarchy;
    }
}

// Each filter option reaches its own field of the filter: the candidates
// kept, and the filter the scan stored.
TEST_F(RecoveryCliTest, FilterOptionsFillTheFilter)
{
    struct Case {
        const char* name;
        QStringList options;
        std::vector<std::string> kept;
        Json stored;
    };
    // The size limits are inclusive: 4006 is exactly the JPEG's size and 3016 exactly the PNG's.
    // Text filters ignore case, as `.JPG` and `recovered/png` show, and an extension matches with
    // or without its dot. A date range as wide as 2000 to 2100 still keeps neither picture, so
    // carved candidates don't pass a date filter.
    const std::vector<Case> cases = {
        {"extension", {"--extension", "png"}, {".png"}, {{"extension", "png"}}},
        {"extension with a dot", {"--extension", ".JPG"}, {".jpg"}, {{"extension", ".JPG"}}},
        {"type", {"--type", "Image"}, {".jpg", ".png"}, {{"file_type", "Image"}}},
        {"another type", {"--type", "Video"}, {}, {{"file_type", "Video"}}},
        {"smallest size", {"--min-size", "4006"}, {".jpg"}, {{"minimum_size", 4006}}},
        {"largest size", {"--max-size", "3016"}, {".png"}, {{"maximum_size", 3016}}},
        {"status", {"--status", "Partial"}, {}, {{"status", "Partial"}}},
        {"folder", {"--folder", "signature"}, {".jpg", ".png"}, {{"folder", "signature"}}},
        {"project path", {"--project", "recovered/png"}, {".png"}, {{"project", "recovered/png"}}},
        {"drive", {"--drive", "[device "}, {".jpg", ".png"}, {{"drive", "[device "}}},
        {"dates", {"--from", "2000-01-01", "--to", "2100-12-31"}, {}, {{"date_from", "2000-01-01"},
                                                                        {"date_to", "2100-12-31"}}},
        {"none", {}, {".jpg", ".png"}, Json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result scanned = recover("scan", QStringList{text(image()), "--json"} + c.options);
        ASSERT_EQ(scanned.status, 0) << scanned.err;
        const Json scan = Json::parse(scanned.out);
        std::vector<std::string> kept;
        for (const auto& candidate : scan["candidates"]) {
            kept.push_back(candidate["extension"]);
        }
        EXPECT_EQ(kept, c.kept);

        // Reads the filter back by this scan's own id, since each case adds another row to the
        // same table.
        const std::string filters = foundation.connect(project, "recovery.db", [&](db::Connection& connection) {
            return connection.query("SELECT filters_json FROM recovery_scans WHERE id = ?",
                                    {scan["scan_id"].get<std::string>()})[0][0]
                .as_string();
        });
        const Json stored = Json::parse(filters);
        // Fields that no option filled are stored as null or as empty text. Dropping them leaves
        // what this case set, so an option that lands in a second field, or in the wrong one,
        // shows up. Values keep the spelling given, `.JPG` included, and sizes must be stored as
        // numbers.
        Json set_fields = Json::object();
        for (const auto& [key, value] : stored.items()) {
            if (!value.is_null() && value != "") {
                set_fields[key] = value;
            }
        }
        EXPECT_EQ(set_fields, c.stored) << filters;
    }
}

// The named candidates in the order named, flat; the conflict policy on a
// second run; an item that fails makes the exit status 1 with the result.
TEST_F(RecoveryCliTest, RestoreOptionsReachTheEngine)
{
    const Json scan = scan_card();
    ASSERT_EQ(scan["candidates"].size(), 2u);
    const QString scan_id = QString::fromStdString(scan["scan_id"].get<std::string>());
    const QString jpeg_id = QString::fromStdString(scan["candidates"][0]["candidate_id"].get<std::string>());
    const QString png_id = QString::fromStdString(scan["candidates"][1]["candidate_id"].get<std::string>());
    // Names the PNG before the JPEG, the reverse of the scan's order, so that the clash below can
    // tell the order named from the order stored.
    const QStringList both = {"--scan", scan_id, "--candidate", png_id, "--candidate", jpeg_id, "--allow-same-drive"};

    const Result flat = recover("restore", QStringList{text(restored()), "--flat", "--json"} + both);
    ASSERT_EQ(flat.status, 0) << flat.err;
    // With `--flat` both files go straight into the destination, which counts as the one folder.
    EXPECT_EQ(Json::parse(flat.out)["recovered_folders"], 1);
    EXPECT_EQ(read_all(restored() / "Recovered_000000100000.jpg"), jpeg_bytes());
    EXPECT_EQ(read_all(restored() / "Recovered_000000900000.png"), png_bytes());

    // The PNG, named first, meets its earlier copy first.
    const Result clash = recover("restore", QStringList{text(restored()), "--flat"} + both);
    EXPECT_EQ(clash.status, EXIT_REFUSED);
    EXPECT_EQ(clash.err, "Recovery destination already contains: Recovered_000000900000.png\n");
    EXPECT_TRUE(clash.out.empty()) << clash.out;

    struct Rerun {
        const char* policy;
        int recovered, skipped;
        std::vector<std::string> added;
    };
    // Both runs meet the two files left by the flat restore. A policy is accepted as a short word
    // or as its full label. Skipping counts both items as skipped; renaming writes both again, so
    // the first file becomes `Recovered_000000100000_recovered_01.jpg` beside the original.
    const std::vector<Rerun> reruns = {
        {"skip", 0, 2, {}},
        {"Rename Automatically", 2, 0,
         {"Recovered_000000100000_recovered_01.jpg", "Recovered_000000900000_recovered_01.png"}},
    };
    for (const auto& rerun : reruns) {
        SCOPED_TRACE(rerun.policy);
        const Result again = recover("restore", QStringList{text(restored()), "--flat", "--policy", rerun.policy,
                                                            "--json"} + both);
        ASSERT_EQ(again.status, 0) << again.err;
        const Json result = Json::parse(again.out);
        EXPECT_EQ(result["recovered_files"], rerun.recovered);
        EXPECT_EQ(result["skipped_files"], rerun.skipped);
        for (const auto& name : rerun.added) {
            EXPECT_TRUE(fs::is_regular_file(restored() / name)) << name;
        }
    }

    // A stored range that runs past the end of the card fails its item;
    // the other is still restored, and the result is printed.
    execute("UPDATE recovery_candidates SET byte_length = 999999999 WHERE id = '" + jpeg_id.toStdString() + "'");
    // A fresh folder, so no name clash can refuse the run before the damaged item is tried. The
    // image has 12,582,912 bytes, and a length of 999,999,999 from offset 1,048,576 can't be read
    // from it.
    const fs::path elsewhere = dir / "Elsewhere";
    fs::create_directories(elsewhere);
    const Result failed = recover("restore", QStringList{text(elsewhere), "--json"} + both);
    EXPECT_EQ(failed.status, EXIT_REFUSED);
    EXPECT_EQ(failed.err, "1 of 2 items could not be restored.\n");
    // The result goes to standard output although the exit status is not 0, so a script can still
    // read which counts succeeded and failed.
    const Json result = Json::parse(failed.out);
    EXPECT_EQ(result["recovered_files"], 1);
    EXPECT_EQ(result["failed_files"], 1);
    EXPECT_EQ(read_all(elsewhere / "Recovered/PNG/Recovered_000000900000.png"), png_bytes());
    // The failed item must not leave a shortened file under its final name.
    EXPECT_FALSE(fs::exists(elsewhere / "Recovered/JPG/Recovered_000000100000.jpg"));
}

// The journal's checkpoints with their state, the activity of restores and
// checkpoints together, and the verification counts, as records.
TEST_F(RecoveryCliTest, JournalActivityAndVerifyPrintRecords)
{
    // Creates the source named by checkpoint c1 and not its target, which makes c1 "Restored".
    // Neither path of c2 exists, so it needs attention. The manifest of c3 isn't JSON, and it is
    // still listed, as "Recoverable".
    write_file(root() / "A/kept.mov", "still here");
    execute("INSERT INTO checkpoints (id, created_at, label, operation_serial, manifest_json) VALUES "
            "('c1', '2020-01-01T10:00:00+00:00', 'Renamed A', 'OP-1', "
            "'{\"source\": \"A/kept.mov\", \"target\": \"A/gone.mov\"}'),"
            "('c2', '2020-01-02T10:00:00+00:00', 'Renamed B', NULL, "
            "'{\"source\": \"B/none.mov\", \"target\": \"B/also-none.mov\"}'),"
            "('c3', '2020-01-03T10:00:00+00:00', 'Renamed C', 'OP-3', 'not json')");

    const Result journal = recover("journal", {"--json"});
    ASSERT_EQ(journal.status, 0) << journal.err;
    // Newest first, the reverse of the order inserted. The missing serial of c2 stays null in
    // JSON.
    EXPECT_EQ(Json::parse(journal.out), Json::parse(R"([
        {"checkpoint_id": "c3", "created_at": "2020-01-03T10:00:00+00:00", "label": "Renamed C",
         "operation_serial": "OP-3", "state": "Recoverable"},
        {"checkpoint_id": "c2", "created_at": "2020-01-02T10:00:00+00:00", "label": "Renamed B",
         "operation_serial": null, "state": "Needs attention"},
        {"checkpoint_id": "c1", "created_at": "2020-01-01T10:00:00+00:00", "label": "Renamed A",
         "operation_serial": "OP-1", "state": "Restored"}])"));
    // The limit keeps the newest entries, and the text form prints one `key: value` line for each
    // field.
    const Result limited = recover("journal", {"--limit", "1"});
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.out, "checkpoint_id: c3\ncreated_at: 2020-01-03T10:00:00+00:00\nlabel: Renamed C\n"
                           "operation_serial: OP-3\nstate: Recoverable\n");

    // This restore happens now, long after the checkpoint times of 2020, so it has to head the
    // activity list.
    const Json scan = scan_card();
    const Result restore = recover("restore", {text(restored()), "--scan",
                                               QString::fromStdString(scan["scan_id"].get<std::string>()),
                                               "--allow-same-drive", "--json"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    const std::string serial = Json::parse(restore.out)["operation_serial"];

    // There are four entries by now, one restore and three checkpoints, so a limit of 3 drops c1.
    // The scan itself adds no row.
    const Result activity = recover("activity", {"--limit", "3", "--json"});
    ASSERT_EQ(activity.status, 0) << activity.err;
    const Json rows = Json::parse(activity.out);
    ASSERT_EQ(rows.size(), 3u) << rows.dump(2);
    std::vector<std::string> keys;
    for (const auto& [key, value] : rows[0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "serial", "title", "state"}));
    EXPECT_EQ(rows[0]["serial"], serial);
    EXPECT_EQ(rows[0]["title"], "Quick Recovery");
    EXPECT_EQ(rows[0]["state"], "Completed");
    EXPECT_EQ(rows[1], Json::parse(R"({"time": "2020-01-03T10:00:00+00:00", "serial": "OP-3",
                                       "title": "Renamed C", "state": "Recoverable"})"));
    // This row is c2, whose serial is NULL in the database: the activity shows a dash for it where
    // the journal gives null.
    EXPECT_EQ(rows[2]["serial"], "\u2014");

    const Result verified = recover("verify", {"--json"});
    ASSERT_EQ(verified.status, 0) << verified.err;
    // c1 and c3 count as verified and c2 as needing attention, in line with the states the journal
    // gave.
    EXPECT_EQ(Json::parse(verified.out), Json::parse(R"({"verified": 2, "needs_attention": 1})"));
    // The time of verification is set on all three checkpoints, including the one that needs
    // attention.
    EXPECT_EQ(count("recovery.db", "SELECT count(*) FROM checkpoints WHERE verified_at IS NOT NULL"), 3);
    // A second run counts the same checkpoints again, although each already has a verification
    // time.
    EXPECT_EQ(recover("verify", {}).out, "verified: 2\nneeds_attention: 1\n");
}

} // namespace
} // namespace tsvo::cli
