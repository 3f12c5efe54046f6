/*
 * Calls preview with files, folders and project files and checks the proposals it returns, the
 * rows it stores in asset.db and the event it logs. A plain selection is placed by category. Once
 * the selection holds a project file, its references are looked up in the search folders and
 * filtered by the collection mode, and the other selected files follow after them. Later tests
 * cover a second preview over the rows of the first, the rule functions on their own, and a file
 * that disappears while the preview runs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "smart_assign_fixture.hpp"
#include "services/smart_assign/assignment_rules.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

class SmartAssignPreviewTest : public tsvo::testing::SmartAssignFixture {
protected:
    // One line per proposal: action, state, destination, category, context.
    static std::vector<std::string> lines(const std::vector<AssignProposal>& proposals)
    {
        // Leaves out the source path, which lies under a random folder name. A proposal with no
        // destination shows as two spaces in a row, as in "Missing missing  Graphics".
        std::vector<std::string> result;
        for (const auto& p : proposals) {
            result.push_back((p.action + ' ' + p.state + ' ' + p.destination_relative + ' ' + p.category + " | "
                              + p.dependency_context)
                                 .toStdString());
        }
        return result;
    }
};

TEST_F(SmartAssignPreviewTest, APlainSelectionIsPlacedByCategoryOncePerFileAndDestination)
{
    write_file(card / "A/A001.wav", "take one");
    write_file(card / "A/still.gif", "gif");
    write_file(card / "A/._A001.wav", "resource fork");
    write_file(card / "A/same.wav", "identical");
    // Nine bytes here and nine in the project's file of that name, so the size can't tell them
    // apart and the content has to be compared.
    write_file(card / "A/differs.wav", "ABCDEFGHI");
    write_file(card / "A/folder.wav", "x");
    write_file(card / "B/A001.wav", "take two");     // a second card with the same name
    write_file(dir / "05_AUDIO/IMPORTS/same.wav", "identical");
    write_file(dir / "05_AUDIO/IMPORTS/differs.wav", "abcdefghi");
    fs::create_directories(dir / "05_AUDIO/IMPORTS/folder.wav");
    write_file(dir / "05_AUDIO/IMPORTS/placed.wav", "already there");
    write_file(dir / "DAY1/inside.wav", "in the project");

    // A/A001.wav is picked twice, through its folder and by itself, and gives one proposal. The ._
    // file, the .tsvo entries and gone.wav give none and raise no error, which leaves 5 + 1 + 1 +
    // 1 = 8.
    const auto proposals = assign.preview(project, {card / "A", card / "B/A001.wav", card / "A/A001.wav",
                                                    dir / "05_AUDIO/IMPORTS/placed.wav", dir / "DAY1",
                                                    dir / ".tsvo", dir / ".tsvo/project.db", card / "gone.wav"});
    // Sorted by path: the card and the project lie in folders of random names.
    std::vector<std::string> made = lines(proposals);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{
                        "Conflict blocked 05_AUDIO/IMPORTS/A001.wav Audio | Direct file assignment",
                        "Conflict blocked 05_AUDIO/IMPORTS/differs.wav Audio | Direct file assignment",
                        "Conflict blocked 05_AUDIO/IMPORTS/folder.wav Audio | Direct file assignment",
                        "Copy preview 05_AUDIO/IMPORTS/A001.wav Audio | Direct file assignment",
                        "Copy preview 14_DOCUMENTS/REFERENCE/still.gif Reference | Direct file assignment",
                        "Ignore already-assigned 05_AUDIO/IMPORTS/placed.wav Audio | Direct file assignment",
                        "Ignore duplicate 05_AUDIO/IMPORTS/same.wav Audio | Direct file assignment",
                        "Move preview 05_AUDIO/IMPORTS/inside.wav Audio | Direct file assignment",
                    }));
    const auto by_source = [&](const fs::path& source) {
        for (const auto& proposal : proposals) {
            if (proposal.source == fs::canonical(source)) {
                return proposal;
            }
        }
        return AssignProposal{};
    };
    // Both cards want the same target and the one listed first takes it. The sorted lines alone
    // would not show which one that was.
    EXPECT_EQ(by_source(card / "A/A001.wav").action, "Copy");
    EXPECT_EQ(by_source(card / "B/A001.wav").action, "Conflict") << "the second card's file of the same name";
    EXPECT_EQ(by_source(card / "A/A001.wav").status, "Online");

    EXPECT_EQ(text("asset.db", "SELECT count(*), count(DISTINCT id), min(state) FROM assign_previews "
                               "WHERE action = 'Copy'"),
              "2|2|preview\n");
    const auto event = events->recent(project, 1).front();
    EXPECT_EQ(event.message, "Change preview prepared; no files were changed");
    // The two ignored files have no count of their own here, which is why 1 + 2 + 3 falls short of
    // 8.
    EXPECT_EQ(event.context, (JsonObject{{"files", 8}, {"move", 1}, {"copy", 2}, {"missing", 0}, {"blocked", 3}}));
}

TEST_F(SmartAssignPreviewTest, AProjectFileBringsItsMediaByCollectionModeAndEveryDependencyIsStored)
{
    write_file(card / "media/a.wav", "audio");
    write_file(card / "media/font.ttf", "font");
    write_file(card / "media/still.gif", "gif");
    // The referenced folders aren't part of the test's layout, so a.wav and font.ttf are found by
    // their file names under the search folder. gone.exr isn't there either and stays missing.
    write_file(card / "edit/cut.xml",
               "<project><clip src=\"file:///Volumes/X/a.wav\"/><clip src=\"/Volumes/X/font.ttf\"/>"
               "<clip src=\"/Volumes/X/gone.exr\"/></project>");
    write_file(card / "edit/also.xml", "<project><clip src=\"/elsewhere/a.wav\"/></project>");

    // A mode of two blanks filters nothing, yet is stored just as given. The second search folder
    // doesn't exist and is passed over.
    const auto everything = assign.preview(project, {card / "edit", card / "media/still.gif"}, "  ", "Relink Only",
                                           {card / "media", card / "nowhere"});
    // Each project file comes with its own references, and the other selected files come last.
    // a.wav belongs to also.xml here because that file is handled first.
    EXPECT_EQ(lines(everything),
              (std::vector<std::string>{
                  "Copy preview 14_DOCUMENTS/PROJECT_FILES/also.xml Project Files | XML Project Parser source project",
                  "Copy preview 05_AUDIO/COLLECTED/a.wav Audio | clip",
                  "Copy preview 14_DOCUMENTS/PROJECT_FILES/cut.xml Project Files | XML Project Parser source project",
                  "Copy preview 10_GRAPHICS/FONTS/font.ttf Fonts | clip",
                  "Missing missing  Graphics | clip",
                  "Copy preview 14_DOCUMENTS/IMPORTS/still.gif Reference | Operator selected additional source",
              }))
        << "a.wav, referenced by both project files, is proposed once";
    // With no file found, the proposal carries the reference itself as its source, and its
    // destination stays empty.
    EXPECT_EQ(everything[4].source, fs::path("/Volumes/X/gone.exr"));
    EXPECT_EQ(everything[4].status, "Missing");
    EXPECT_EQ(everything[2].confidence, 100.0);

    // Unlike the proposals, these counts are per project file, so a.wav is counted in both.
    // "audio" and "font" make 5 + 4 = 9 bytes, and the missing file adds nothing.
    EXPECT_EQ(text("asset.db", "SELECT parser, dependency_count, online_count, missing_count, collection_mode, "
                               "relink_mode, estimated_bytes, warning_json FROM smart_project_analyses "
                               "ORDER BY project_file"),
              "XML Project Parser|1|1|0|  |Relink Only|5|[]\n"
              "XML Project Parser|3|2|1|  |Relink Only|9|[\"/Volumes/X/gone.exr\"]\n");
    // The resolved path has a random folder in it, so the query only asks whether it is empty: 1
    // stands for the reference that was not found.
    EXPECT_EQ(text("asset.db", "SELECT reference, resolved_path = '', status FROM smart_dependencies "
                               "ORDER BY project_file, reference"),
              "/elsewhere/a.wav|0|Online\n/Volumes/X/a.wav|0|Online\n/Volumes/X/font.ttf|0|Online\n"
              "/Volumes/X/gone.exr|1|Missing\n");
    // The body is compared as text, so the keys must come in alphabetical order. The path is put
    // in without JSON escaping, which holds while it has no quotes or backslashes.
    const std::string body = text("asset.db", "SELECT title, body_json FROM smart_reports WHERE title LIKE '%cut.xml'");
    EXPECT_EQ(body, "Dependency Report - cut.xml|{\"collection_mode\":\"  \",\"dependencies\":3,\"estimated_bytes\":9,"
                    "\"missing\":1,\"online\":2,\"parser\":\"XML Project Parser\",\"project_file\":\""
                        + fs::canonical(card / "edit/cut.xml").string() + "\",\"relink_mode\":\"Relink Only\"}\n");
    const auto event = events->recent(project, 1).front();
    EXPECT_EQ(event.message, "Universal project intelligence preview prepared; no files were changed");
    EXPECT_EQ(event.context["project_files"], 2);
    EXPECT_EQ(event.context["dependencies"], 4);
    EXPECT_EQ(event.context["missing"], 1);

    // A reference into a project's database folder is stored, never proposed.
    write_file(card / "edit/db.xml", "<p><c src=\"" + (dir / ".tsvo/project.db").string() + "\"/></p>");
    const auto databases = assign.preview(project, {card / "edit/db.xml"});
    ASSERT_EQ(databases.size(), 1u);
    EXPECT_EQ(databases[0].category, "Project Files");
    EXPECT_EQ(text("asset.db", "SELECT status FROM smart_dependencies WHERE reference LIKE '%project.db'"),
              "Online\n");
    fs::remove(card / "edit/db.xml");

    // A narrower mode proposes less but stores every dependency again.
    const auto audio = assign.preview(project, {card / "edit/cut.xml"}, "Collect Audio Only", "Collect Only",
                                      {card / "media"});
    // The project file itself is proposed in this mode too; of its references only the audio
    // passes.
    EXPECT_EQ(lines(audio), (std::vector<std::string>{
                                "Copy preview 14_DOCUMENTS/PROJECT_FILES/cut.xml Project Files | XML Project Parser "
                                "source project",
                                "Copy preview 05_AUDIO/COLLECTED/a.wav Audio | clip",
                            }));
    // Rows add up from one preview to the next: 4 from the first, 1 for db.xml and 3 again for
    // cut.xml.
    EXPECT_EQ(text("asset.db", "SELECT count(*) FROM smart_dependencies"), "8\n");
}

TEST_F(SmartAssignPreviewTest, SidecarsSwitchACardToProjectModeAndAPreviewReplacesOnlyPreviewRows)
{
    write_file(card / "CLIPS/C001.mov", "clip");
    write_file(card / "C001M01.XML", "<NonRealTimeMeta><Clip src=\"CLIPS/C001.mov\"/></NonRealTimeMeta>");
    write_file(card / "CLIPS/C002.mov", "other");
    write_file(card / "CLIPS/still.gif", "gif");
    write_file(dir / "14_DOCUMENTS/IMPORTS/still.gif", "GIF");   // same size, other content

    const auto first = assign.preview(project, {card.path()});
    // The XML on the card is read as a project file. C001.mov, which it refers to, goes to
    // COLLECTED; C002.mov isn't referenced and goes to IMPORTS as an extra. The still is aimed at
    // IMPORTS too, not at REFERENCE as in a plain selection.
    EXPECT_EQ(lines(first),
              (std::vector<std::string>{
                  "Copy preview 14_DOCUMENTS/PROJECT_FILES/C001M01.XML Project Files | XML Project Parser source project",
                  "Copy preview 01_CAMERA/COLLECTED/C001.mov Camera | Clip",
                  "Copy preview 01_CAMERA/IMPORTS/C002.mov Camera | Operator selected additional source",
                  "Conflict blocked 14_DOCUMENTS/IMPORTS/still.gif Reference | Operator selected additional source",
              }));
    const auto second = assign.preview(project, {card / "CLIPS/C002.mov"});
    ASSERT_EQ(second.size(), 1u);
    // The first preview left three preview rows and one blocked row. The second drops the three,
    // keeps the blocked one and adds its own.
    EXPECT_EQ(text("asset.db", "SELECT state, count(*) FROM assign_previews GROUP BY state ORDER BY state"),
              "blocked|1\npreview|1\n");
    EXPECT_EQ(text("asset.db", "SELECT id FROM assign_previews WHERE state = 'preview'"),
              second[0].proposal_id.toStdString() + "\n");
}

TEST_F(SmartAssignPreviewTest, CollectionModesAdmitByCategoryAndStatus)
{
    using smart_assign::collection_mode_admits;
    // Blanks around a mode are trimmed, and "Whatever", which names no kind of media, still admits
    // the font. The online, missing and offline modes go by status. A mode for a kind of media
    // doesn't need the file to be there: a missing graphic passes "Collect Titles".
    const struct {
        const char* mode;
        const char* category;
        const char* status;
        bool admitted;
    } cases[] = {
        {"Collect Everything", "Camera", "Missing", true},   {"", "Fonts", "Online", true},
        {"Whatever", "Fonts", "Online", true},              {" Collect Online Media ", "Audio", "Missing", false},
        {"Collect Missing Media", "Audio", "Missing", true}, {"Collect Offline Media", "Audio", "Online", false},
        {"Collect RAW Only", "Camera", "Online", true},     {"Collect Original Camera Media", "Proxy", "Online", false},
        {"Collect Titles", "Subtitles", "Online", true},    {"Collect Titles", "Graphics", "Missing", true},
        {"Collect Titles", "Fonts", "Online", false},       {"Collect LUTs", "Color", "Online", true},
        {"Collect Project Files", "Project Files", "Online", true}, {"Collect Audio", "Camera", "Online", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collection_mode_admits(c.mode, c.category, c.status), c.admitted) << c.mode << " " << c.category;
    }
    EXPECT_EQ(smart_assign::offered_collection_modes().size(), 15);
    EXPECT_EQ(smart_assign::department_folder_of_category("Cache"), "03_PROXY");
    EXPECT_EQ(smart_assign::dependency_destination("Color", "a.cube"), "11_COLOR/LUTS/a.cube");
    // A category without a folder of its own falls back to the general imports folder instead of
    // failing.
    EXPECT_EQ(smart_assign::selection_destination("Something New", "a.bin"), "14_DOCUMENTS/IMPORTS/a.bin");
}

TEST_F(SmartAssignPreviewTest, AFileThatVanishesBeforeItsAnalysisStopsThePreviewWithNothingStored)
{
    write_file(card / "A001.wav", "x");
    fs::create_symlink(card / "nowhere.wav", card / "B.wav");   // dangling: passed over
    auto intelligence = std::make_shared<IntelligenceService>(connect(), events);
    // Deletes the file between the scan that listed it and the analysis that reads it, which makes
    // a rare race happen on each run. The base method then runs unchanged and meets the missing
    // file.
    struct Vanishing : IntelligenceService {
        using IntelligenceService::IntelligenceService;
        AssetIntelligence analyze_path(const fs::path& path, const std::optional<QString>& relative) const override
        {
            fs::remove(path);
            return IntelligenceService::analyze_path(path, relative);
        }
    };
    SmartAssignService vanishing(connect(), std::make_shared<Vanishing>(connect(), events), history, events);
    // One vanished file ends the whole preview instead of being skipped, and no partial list may
    // remain in the table.
    EXPECT_THROW(vanishing.preview(project, {card.path()}), OsError);
    EXPECT_EQ(text("asset.db", "SELECT count(*) FROM assign_previews"), "0\n");
}

} // namespace
} // namespace tsvo
