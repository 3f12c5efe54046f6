/*
 * Exercises rename previews, asset grouping and saved patterns against a real project folder and
 * its databases. Tests write files, usually scan them into the index, and then ask RenameService
 * for a preview, which groups related files, gives each group one serial and lists warnings and
 * conflicts per file. Previews write relationship rows but reserve no serials, so repeated calls
 * give the same numbers until reserve_batch is called. Other tests cover which sources are
 * refused, how damaged index rows are passed over, and how patterns are stored and read back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "core/errors.hpp"
#include "core/record_json.hpp"
#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename_service.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"

namespace tsvo {
namespace {

using tsvo::testing::write_file;

class RenameServiceTest : public tsvo::testing::ProjectFixture {
protected:
    // Each file's content is its own relative path, so no two files made here are identical.
    void files(std::initializer_list<const char*> paths)
    {
        for (const char* path : paths) {
            write_file(dir / path, path);
        }
    }

    void scan() { scanner.scan(project); }

    // Stored intelligence metadata, as the analysis would have left it.
    void metadata(const QString& relative_path, const std::string& json)
    {
        // Replaces any row that already exists for the path, so a test can set metadata after a
        // scan.
        connect().connect(project, "asset.db", [&](db::Connection& c) {
            c.execute("INSERT OR REPLACE INTO asset_intelligence (relative_path, category, confidence, metadata_json, "
                      "analyzed_at) VALUES (?, 'Unknown', 50, ?, 'now')",
                      {relative_path, json});
        });
    }

    std::vector<std::string> relationship_rows()
    {
        // Ordered by path so that the result can be compared as a list. The group id is left out
        // of the text.
        return connect().connect(project, "asset.db", [](db::Connection& c) {
            std::vector<std::string> rows;
            for (const auto& row :
                 c.query("SELECT relative_path, basis, confidence FROM asset_relationships ORDER BY relative_path")) {
                rows.push_back(row[0].as_string() + " " + row[1].as_string() + " " +
                               std::to_string(row[2].as_int()));
            }
            return rows;
        });
    }

    // Only the project's own error type is turned into text; any other exception escapes and fails
    // the test.
    std::string refusal(const std::vector<std::filesystem::path>& sources, const RenamePattern& pattern = {})
    {
        try {
            rename.preview_batch(project, sources, pattern);
        } catch (const FileVexoError& error) {
            return error.what();
        }
        return "(no refusal)";
    }

    // The declaration order matters: history takes serials, intelligence takes events, and the
    // scanner and the rename service take several of these, so each must be initialised before its
    // users.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    std::shared_ptr<const SerialService> serials = std::make_shared<SerialService>(connect());
    std::shared_ptr<const HistoryService> history = std::make_shared<HistoryService>(connect(), serials);
    std::shared_ptr<const IntelligenceService> intelligence = std::make_shared<IntelligenceService>(connect(), events);
    ScannerService scanner{connect(), history, events, intelligence};
    RenameService rename{connect(), history, serials, events};
};

// One line per item: source -> new name, serial, status, warnings and conflicts.
std::vector<std::string> lines(const RenameBatchPreview& preview)
{
    std::vector<std::string> result;
    for (const auto& item : preview.items) {
        std::string line = item.source_relative.toStdString() + " -> " + item.new_name.toStdString() + " #" +
                           std::to_string(item.serial) + " " + item.status.toStdString();
        // Warnings come before conflicts, which fixes the order of the bracketed parts in the
        // expected strings.
        for (const auto& text : item.warnings + item.conflicts) {
            line += " [" + text.toStdString() + "]";
        }
        result.push_back(line);
    }
    return result;
}

TEST_F(RenameServiceTest, PreviewGroupsRelatedFilesAndNumbersGroupsInIdOrder)
{
    // This makes three groups: the three A001 files sharing a folder and stem, B002 alone, and X
    // with Y, which only their metadata joins.
    files({"DAY1/A001.xml", "DAY1/A001.MOV", "DAY1/A001.wav", "DAY1/B002.mov", "DAY2/X.mov", "SOUND/Y.wav"});
    scan();
    metadata("DAY2/X.mov", R"({"clip_id": "C9"})");
    // The clip ids differ in case and the files lie in different folders, yet they must end up in
    // one group.
    metadata("SOUND/Y.wav", R"({"clip_id": "c9", "timecode": "01:00"})");

    const auto groups = rename.detect_asset_groups(project);
    const QStringList ids = groups.keys();
    ASSERT_EQ(ids.size(), 3);
    // The expected serials below are derived from the position in this list, so its order has to
    // be settled first.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    RenamePattern pattern;
    pattern.camera_prefix = "A";
    const RenameBatchPreview preview = rename.preview_batch(project, {}, pattern);
    // Serials follow the group order, whatever the order of the files is.
    std::map<std::string, std::string> by_source;
    for (const auto& line : lines(preview)) {
        // The key is the text before the first space, which is the whole source path as long as no
        // test path contains a space.
        by_source[line.substr(0, line.find(' '))] = line;
    }
    // Finds the expected serial from the group's position: the group at index 0 gets 1, so its
    // files become PROJECT_A_000001. The fixed run of five zeros in the expected name holds for
    // single-digit serials only.
    const auto serial_of = [&](const char* source) {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (groups.at(ids[i]).contains(QString::fromUtf8(source))) {
                return std::to_string(i + 1);
            }
        }
        return std::string("?");
    };
    const auto expected = [&](const char* source, const char* extension, const char* rest = " READY") {
        const std::string serial = serial_of(source);
        return std::string(source) + " -> PROJECT_A_00000" + serial + extension + " #" + serial + rest;
    };
    EXPECT_EQ(by_source["DAY1/A001.MOV"], expected("DAY1/A001.MOV", ".mov"));
    EXPECT_EQ(by_source["DAY1/A001.wav"], expected("DAY1/A001.wav", ".wav"));
    EXPECT_EQ(by_source["DAY1/A001.xml"], expected("DAY1/A001.xml", ".xml"));
    // A group of one file without metadata is what draws the warning. The A001 files have none
    // either, but they have each other.
    EXPECT_EQ(by_source["DAY1/B002.mov"],
              expected("DAY1/B002.mov", ".mov", " WARNING [Missing relationship metadata]"));
    EXPECT_EQ(by_source["DAY2/X.mov"], expected("DAY2/X.mov", ".mov"));
    EXPECT_EQ(by_source["SOUND/Y.wav"], expected("SOUND/Y.wav", ".wav"));
    // Items are listed by serial; equal neighbours are members of the same group.
    for (std::size_t i = 1; i < preview.items.size(); ++i) {
        EXPECT_LE(preview.items[i - 1].serial, preview.items[i].serial);
    }

    // Members keep the extension order within their group.
    for (const auto& [id, paths] : groups) {
        if (paths.contains("DAY1/A001.MOV")) {
            // The xml file was written first and still comes last.
            EXPECT_EQ(paths, (QStringList{"DAY1/A001.MOV", "DAY1/A001.wav", "DAY1/A001.xml"}));
        }
        if (paths.contains("DAY2/X.mov")) {
            EXPECT_EQ(paths, (QStringList{"DAY2/X.mov", "SOUND/Y.wav"}));
        }
    }
    EXPECT_EQ(preview.total_files, 6);
    // Affected assets are counted per group, not per file.
    EXPECT_EQ(preview.affected_assets, 3);
    EXPECT_EQ(preview.conflict_count, 0);
    EXPECT_EQ(preview.warning_count, 1);
    EXPECT_DOUBLE_EQ(preview.estimated_seconds, 0.01);

    // Relationship rows for every member, written once and refreshed after.
    EXPECT_EQ(relationship_rows(), (std::vector<std::string>{
                                       "DAY1/A001.MOV filename+folder 95", "DAY1/A001.wav filename+folder 95",
                                       "DAY1/A001.xml filename+folder 95", "DAY1/B002.mov filename+folder 95",
                                       "DAY2/X.mov metadata 100", "SOUND/Y.wav metadata 100"}));
    // Nothing was reserved and nothing renamed.
    EXPECT_TRUE(serials->profiles(project).empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "DAY1/A001.MOV"));
    // A second preview must be identical, which would not hold if the first had used up serials.
    EXPECT_EQ(rename.preview_batch(project, {}, pattern), preview);
}

TEST_F(RenameServiceTest, ConflictsAndWarningsOfEachItem)
{
    // Five folder names of 200 characters with four slashes give 1004 characters. Each single name
    // stays short enough for usual file systems while the path as a whole becomes long.
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + "/" +
                             std::string(200, 'g') + "/" + std::string(200, 'h');
    files({"same/A1.mov", "taken/A.mov", "taken/P_000001.mov", "dup/C.WAV", "dup/C.wav", "pair/D.mov", "pair/D.wav"});
    write_file(dir / deep / "L.mov", "l");

    RenamePattern numbered;
    numbered.name_template = "{project}_{serial}";
    numbered.project_prefix = "P";
    RenamePattern short_name = numbered;
    short_name.name_template = "A{serial}";
    // With padding 1 the first serial gives A1, so the new name equals the source A1.mov.
    short_name.padding = 1;
    RenamePattern reserved = numbered;
    reserved.name_template = "{project}{serial}";
    // Together with padding 1 this yields COM1, a device name on Windows even when an extension
    // follows.
    reserved.project_prefix = "COM";
    reserved.padding = 1;
    RenamePattern slashed = numbered;
    slashed.name_template = "{custom}{serial}";
    slashed.custom_text = "../";

    struct Case {
        const char* source;
        RenamePattern pattern;
        std::vector<std::string> expected;
    };
    // The two dup files differ only in the case of their extension. They form one group, share
    // serial 1 and both get a lowered .wav, so each collides with the other. The pair files share
    // a serial as well, but their extensions keep the names apart.
    const Case cases[] = {
        {"same/A1.mov", short_name,
         {"same/A1.mov -> A1.mov #1 CONFLICT [Missing relationship metadata] [Name unchanged]"}},
        {"taken/A.mov", numbered,
         {"taken/A.mov -> P_000001.mov #1 CONFLICT [Missing relationship metadata] [Existing file]"}},
        {"dup", numbered,
         {"dup/C.WAV -> P_000001.wav #1 CONFLICT [Duplicate name]",
          "dup/C.wav -> P_000001.wav #1 CONFLICT [Duplicate name]"}},
        {"pair", numbered, {"pair/D.mov -> P_000001.mov #1 READY", "pair/D.wav -> P_000001.wav #1 READY"}},
        {"pair", reserved,
         {"pair/D.mov -> COM1.mov #1 CONFLICT [This name is reserved by Windows.]",
          "pair/D.wav -> COM1.wav #1 CONFLICT [This name is reserved by Windows.]"}},
        {"same/A1.mov", slashed,
         {"same/A1.mov -> ../000001.mov #1 CONFLICT [Missing relationship metadata] "
          "[The name contains unsupported path characters.]"}},
    };
    // Each case starts again at serial 1, because a preview reserves nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.pattern.name_template.toStdString());
        EXPECT_EQ(lines(rename.preview_batch(project, {dir / c.source}, c.pattern)), c.expected);
    }

    const auto long_path = rename.preview_batch(project, {dir / deep}, numbered);
    ASSERT_EQ(long_path.items.size(), 1u);
    EXPECT_EQ(long_path.items[0].conflicts, QStringList{"Long path"});
    EXPECT_EQ(long_path.conflict_count, 1);
    // The warning is there because L.mov is the sole member of its group.
    EXPECT_EQ(long_path.warning_count, 1);
}

TEST_F(RenameServiceTest, SourcesAreCheckedAndExpanded)
{
    files({"card/A001.MOV", "card/A001.wav", "card/sub/B.mov", "card/._A001.MOV", "outside_not.txt"});
    // A sibling folder whose name begins with the project folder's full name. A plain text prefix
    // comparison would take it for part of the project.
    write_file(dir.path().parent_path() / (dir.path().filename().string() + "-other") / "x.mov", "x");
    ::symlink((dir / "card/A001.MOV").c_str(), (dir / "card/link.mov").c_str());
    ::symlink((dir / "card").c_str(), (dir / "card/sub/loop").c_str());
    ::mkfifo((dir / "card/pipe.mov").c_str(), 0600);
    const std::filesystem::path other = dir.path().parent_path() / (dir.path().filename().string() + "-other");

    // A folder is walked without links, FIFOs or "._" files; a file named
    // twice (itself and through its folder) is taken once, in path order.
    const auto groups = rename.detect_asset_groups(project, {dir / "card", dir / "card/A001.wav"});
    QStringList all;
    for (const auto& [id, paths] : groups) {
        all += paths;
    }
    // Groups come in id order, which says nothing about paths, so the collected list is sorted
    // before comparing.
    all.sort();
    EXPECT_EQ(all, (QStringList{"card/A001.MOV", "card/A001.wav", "card/sub/B.mov"}));

    EXPECT_EQ(refusal({other / "x.mov"}), "The selected item is outside this project.");
    EXPECT_EQ(refusal({dir / ".tsvo/project.db"}), "The project Vexo folder cannot be modified.");
    // Naming the project root itself as a source is refused with the same message as its .tsvo
    // folder.
    EXPECT_EQ(refusal({dir.path()}), "The project Vexo folder cannot be modified.");
    // A link named directly counts as missing even though the file it points to exists.
    EXPECT_EQ(refusal({dir / "card/link.mov"}), "Asset is missing: link.mov");
    EXPECT_EQ(refusal({dir / "card/pipe.mov"}), "Asset is missing: pipe.mov");
    EXPECT_EQ(refusal({dir / "card/gone.mov"}), "Asset is missing: gone.mov");
    // This folder lies beside the project folder, not in it, so the test removes it itself.
    std::filesystem::remove_all(other);

    // Without sources, an indexed file that vanished since the scan stops
    // the preview.
    scan();
    // There is no second scan, so the index still lists the file as present.
    std::filesystem::remove(dir / "card/sub/B.mov");
    EXPECT_EQ(refusal({}), "Asset is missing: B.mov");
}

TEST_F(RenameServiceTest, TemplateErrorsComeBeforeAnyNameButAfterTheRelationshipsAreStored)
{
    files({"A.mov"});
    scan();
    RenamePattern pattern;
    // This template also lacks {serial}, so the message shows that unknown fields are reported
    // first.
    pattern.name_template = "{project}_{reel}";
    EXPECT_EQ(refusal({}, pattern), "Unsupported rename field(s): reel");
    pattern.name_template = "{project}";
    EXPECT_EQ(refusal({}, pattern), "The rename pattern must contain {serial}.");
    // The required field is present here, which leaves the stray brace as the only fault.
    pattern.name_template = "{serial}{";
    EXPECT_EQ(refusal({}, pattern), "The rename pattern contains braces that are not rename fields.");
    // Every preview above was refused, yet the row exists, because grouping is stored before the
    // template is checked.
    EXPECT_EQ(relationship_rows(), std::vector<std::string>{"A.mov filename+folder 95"});
}

TEST_F(RenameServiceTest, IndexRowsThatAreNotSafeProjectPathsAreLeftOut)
{
    files({"ok.mov"});
    // A real file outside the project, reachable both as ../escape.mov and through outlink. Rows
    // naming it must be dropped because of their path, not because the file is absent.
    write_file(dir.path().parent_path() / "escape.mov", "x");
    std::filesystem::create_directories(dir / "linked");
    ::symlink(dir.path().parent_path().c_str(), (dir / "outlink").c_str());
    scan();
    connect().connect(project, "asset.db", [](db::Connection& c) {
        for (const char* path : {"../escape.mov", ".tsvo/project.db", "/etc/passwd", "a//b.mov", "./ok.mov",
                                 "outlink/escape.mov"}) {
            // Copies all other columns from the valid row and marks the new one as present, so the
            // path is the only thing that sets it apart.
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, created_ns, "
                      "is_present, scan_generation, first_seen_at, last_seen_at) "
                      "SELECT ?, name, extension, parent_path, size, modified_ns, created_ns, 1, scan_generation, "
                      "first_seen_at, last_seen_at FROM assets WHERE relative_path = 'ok.mov'",
                      {std::string(path)});
        }
    });
    const auto preview = rename.preview_batch(project, {}, RenamePattern{});
    // The odd rows are skipped quietly. If they were treated as ordinary vanished files, the whole
    // preview would stop with an error about a missing asset.
    ASSERT_EQ(preview.items.size(), 1u);
    EXPECT_EQ(preview.items[0].source_relative, "ok.mov");
    std::filesystem::remove(dir.path().parent_path() / "escape.mov");
}

TEST_F(RenameServiceTest, PreviewPeeksTheScopeAReservationTakes)
{
    files({"A.mov", "B.mov"});
    scan();
    RenamePattern pattern;
    // Five serials are taken from the scope of this pattern, so the next free one is 6. A.mov and
    // B.mov are separate groups and therefore show 6 and 7.
    serials->reserve_batch(project, 5, RenameService::serial_options(pattern));
    const auto after_reserve = rename.preview_batch(project, {}, pattern);
    EXPECT_EQ(after_reserve.items[0].serial, 6);
    EXPECT_EQ(after_reserve.items[1].serial, 7);

    // An empty project prefix draws from the scope named after the project.
    RenamePattern unnamed;
    unnamed.project_prefix.clear();
    SerialBatchOptions by_name = RenameService::serial_options(unnamed);
    serials->reserve_batch(project, 40, by_name);
    const auto named = rename.preview_batch(project, {}, unnamed);
    EXPECT_EQ(named.items[0].serial, 41);
    // The empty project part disappears together with its separator, so the name does not begin
    // with an underscore.
    EXPECT_EQ(named.items[0].new_name, "CAM_000041.mov");

    // Previews took nothing.
    std::map<QString, std::int64_t> last;
    for (const auto& profile : serials->profiles(project)) {
        last[profile.prefix] = profile.last_serial;
    }
    // Both counters still stand where the two reservations left them, at 5 and 40, although
    // previews showed higher numbers.
    EXPECT_EQ(last, (std::map<QString, std::int64_t>{{"PROJECT", 5}, {"NIGHT_SHOOT", 40}}));
}

TEST_F(RenameServiceTest, SavedPatternsRoundTripInNameOrder)
{
    RenamePattern pattern;
    // A letter outside ASCII, to check that the stored JSON writes it as an escape sequence.
    pattern.scene = QStringLiteral("Sz\u00e8ne");
    pattern.padding = 4;
    // The surrounding spaces are trimmed, so the pattern is stored and found as "daily".
    rename.save_pattern(project, "  daily  ", pattern);
    rename.save_pattern(project, "Beta", RenamePattern{});
    rename.save_pattern(project, "alpha", RenamePattern{});

    const auto stored = connect().connect(project, "settings.db", [](db::Connection& c) {
        return c.query_one("SELECT pattern_json, created_at FROM rename_patterns WHERE name = 'daily'");
    });
    ASSERT_TRUE(stored.has_value());
    // The text is compared exactly: keys in alphabetical order, no spaces, and every field written
    // even when it is empty.
    EXPECT_EQ((*stored)[0].as_string(),
              R"({"camera_prefix":"CAM","custom_text":"","department_prefix":"","padding":4,)"
              R"("project_prefix":"PROJECT","scene":"Sz\u00e8ne","separator":"_","sequence":"","shot":"",)"
              R"("take":"","template":"{project}{separator}{camera}{separator}{serial}"})");
    const std::string created = (*stored)[1].as_string();

    // Replacing keeps the creation time.
    ::usleep(2000);
    pattern.take = "3";
    rename.save_pattern(project, "daily", pattern);
    connect().connect(project, "settings.db", [&](db::Connection& c) {
        const auto row = c.query_one("SELECT created_at, updated_at FROM rename_patterns WHERE name = 'daily'");
        EXPECT_EQ((*row)[0].as_string(), created);
        // The timestamps are compared as text and must differ, which is what the two-millisecond
        // pause before the second save is for.
        EXPECT_GT((*row)[1].as_string(), created);
        // These rows bypass save_pattern to put content in the table that it would not write:
        // broken JSON, a list instead of an object, an unknown key, text for a number and a number
        // for text. The last one is valid but names a single field.
        for (const auto& [name, json] : std::vector<std::pair<const char*, const char*>>{
                 {"broken", "{"}, {"list", "[]"}, {"extra", R"({"reel": "A"})"}, {"typed", R"({"padding": "6"})"},
                 {"typed2", R"({"scene": 12})"}, {"sparse", R"({"camera_prefix": "B"})"}}) {
            c.execute("INSERT INTO rename_patterns VALUES (?, ?, 'x', 'x')", {std::string(name), std::string(json)});
        }
    });
    // Trimming leaves nothing of this name, and an empty name is refused.
    EXPECT_THROW(rename.save_pattern(project, "   ", pattern), UnsafeFileOperationError);

    const auto patterns = rename.patterns(project);
    // The five malformed rows are left out without an error. The order ignores case, since plain
    // byte order would put Beta before alpha.
    EXPECT_EQ(patterns.keys(), (QStringList{"alpha", "Beta", "daily", "sparse"}));
    // Matches the pattern with take set to "3", so the second save replaced the content and not
    // only the timestamp.
    EXPECT_EQ(patterns.at("daily"), pattern);
    // Fields absent from the stored JSON take the defaults of a newly made pattern.
    RenamePattern sparse;
    sparse.camera_prefix = "B";
    EXPECT_EQ(patterns.at("sparse"), sparse);
}

} // namespace
} // namespace tsvo
