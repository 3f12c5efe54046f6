/*
 * Drives the workflow subcommands through run_cli on a new project, whose plan starts as the
 * feature film preset with 14 stages and 15 dependencies. A test changes the plan with one command
 * and reads it back with another, so it checks what was stored as well as what was printed. Two
 * kinds of failure are kept apart throughout: status 1 for a request the plan refuses, with its
 * exact message, and status 2 for arguments that cannot be understood. The counts in later checks
 * build on the stages and dependencies added earlier in the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

using nlohmann::json;

class WorkflowCliTest : public ::testing::Test {
protected:
    // The member project is constructed before this body runs, so folder() already has a path.
    // ASSERT macros cannot be used in a constructor, hence EXPECT.
    WorkflowCliTest()
    {
        const Result created = run_cli({"init", folder(), "--name", "Plan Day"});
        EXPECT_EQ(created.status, 0) << created.err;
    }

    QString folder() const { return text(project.path()); }

    // `tsvo workflow WORDS... FOLDER ARGS...`
    Result workflow(const QString& subcommand, const QStringList& arguments = {}) const
    {
        // The folder goes right after the subcommand, so callers pass only what follows it.
        return run_cli(QStringList{"workflow", subcommand, folder()} + arguments);
    }

    // Runs show again on each call, so the result is the plan as stored now; a copy kept from
    // earlier does not follow later changes.
    json plan() const { return json::parse(workflow("show", {"--json"}).out); }

    // Gives the first stage with this name, or an empty string if there is none. For a name used
    // twice it silently picks one, so the tests take the id of a Twin from the add-stage output
    // instead.
    std::string node_id(const std::string& name) const
    {
        const json nodes = plan()["nodes"];
        for (const auto& node : nodes) {
            if (node["name"] == name) {
                return node["node_id"];
            }
        }
        return "";
    }

    // Only text closed by a line end counts: "a\nb\n" gives two lines, "a\nb" only one. The line
    // counts in the tests thus also check that the last line is ended.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            result.push_back(text.substr(start, end - start));
        }
        return result;
    }

    tsvo::testing::TempDir project;
};

TEST_F(WorkflowCliTest, ShowsThePlanAndReplacesItOnlyWhenToldTo)
{
    const Result shown = workflow("show");
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto shown_lines = lines(shown.out);
    // One heading, 14 stages and 15 dependencies. Stages are numbered from 1, so stage 9 is at
    // index 9 and the first dependency at index 15.
    ASSERT_EQ(shown_lines.size(), 1u + 14u + 15u);
    EXPECT_EQ(shown_lines[0], "Feature Film (feature-film)  \u2022  14 stages  \u2022  15 dependencies");
    EXPECT_EQ(shown_lines[1], "1\tProduction\tProduction\tWaiting\tMain\t80,190");
    EXPECT_EQ(shown_lines[9], "9\tVFX\tVFX\tWaiting\tVFX\t1840,70");
    EXPECT_EQ(shown_lines[15], "Production \u2192 Folder Creation  (Sequence)");
    EXPECT_NE(shown.out.find("\nEditorial \u2192 DI  (Parallel)\n"), std::string::npos);
    EXPECT_NE(shown.out.find("\nAudio \u2192 QC  (Merge)\n"), std::string::npos);

    const json before = plan();
    EXPECT_EQ(before["preset_id"], "feature-film");
    EXPECT_EQ(before["nodes"].size(), 14u);

    // The preset is valid, so the missing --replace is the only reason to refuse.
    const Result refused = workflow("apply", {"Color Only"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "This project already has a workflow plan; add --replace to replace it (custom stages are "
                           "removed).\n");
    const Result unknown = workflow("apply", {"Colour Only", "--replace"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown preset 'Colour Only'"), std::string::npos);
    // Comparing the whole plan shows that neither failed apply changed it, not even the one that
    // gave --replace with a bad name.
    EXPECT_EQ(plan(), before);

    // The underscore spelling finds the preset whose id is color-only, while "Colour Only" above
    // matches nothing.
    const Result applied = workflow("apply", {"color_only", "--replace"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(lines(applied.out)[0], "Color Only (color-only)  \u2022  8 stages  \u2022  7 dependencies");
    // apply prints the new plan in the same form as show, so its output can be checked against a
    // fresh read.
    EXPECT_EQ(workflow("show").out, applied.out);
    EXPECT_EQ(plan()["preset_id"], "color-only");

    const Result types = run_cli({"workflow", "types"});
    ASSERT_EQ(types.status, 0) << types.err;
    const json listed = json::parse(run_cli({"workflow", "types", "--json"}).out);
    // The plain list has one type per line and must agree in length with the JSON array.
    ASSERT_EQ(lines(types.out).size(), listed.size());
    EXPECT_EQ(listed[0], lines(types.out)[0]);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Editorial"), listed.end());
}

TEST_F(WorkflowCliTest, StagesAreNamedByIdOrByTheirOnlyName)
{
    const Result added = workflow("add-stage", {"Dailies Review"});
    ASSERT_EQ(added.status, 0) << added.err;
    // Without --json the new stage's id is printed alone on a line, ready to be passed to another
    // command.
    EXPECT_EQ(added.out, node_id("Dailies Review") + "\n");
    const Result twin = workflow("add-stage", {"Editorial", "--name", "Twin", "--at", "10.5,-20", "--branch", "B",
                                               "--json"});
    ASSERT_EQ(twin.status, 0) << twin.err;
    const json first_twin = json::parse(twin.out);
    EXPECT_EQ(first_twin["node_type"], "Editorial");
    EXPECT_EQ(first_twin["position_x"], 10.5);
    EXPECT_EQ(first_twin["position_y"], -20.0);
    EXPECT_EQ(first_twin["branch_name"], "B");
    // Editorial is a known node type, so the stage is not custom although it has a name of its
    // own.
    EXPECT_EQ(first_twin["custom"], false);
    // A second stage called Twin makes the name ambiguous on purpose; the refusals below depend on
    // it.
    ASSERT_EQ(workflow("add-stage", {"Custom", "--name", "Twin"}).status, 0);

    // Lists replace the stored ones; one empty value empties a list and an
    // empty link removes the link; fields not given stay.
    const Result updated = workflow("update-stage", {"Editorial", "--status", "In Progress", "--checklist", "",
                                                     "--reports", "cut.edl", "--reports", "log.pdf", "--folder-link",
                                                     "", "--minutes", "90", "--json"});
    ASSERT_EQ(updated.status, 0) << updated.err;
    json editorial = json::parse(updated.out);
    EXPECT_EQ(editorial["status"], "In Progress");
    EXPECT_EQ(editorial["checklist"], json::array());
    // Repeating an option adds an entry to its list, in the order given.
    EXPECT_EQ(editorial["reports"], json({"cut.edl", "log.pdf"}));
    EXPECT_EQ(editorial["folder_link"], nullptr);
    EXPECT_EQ(editorial["estimated_minutes"], 90);
    EXPECT_EQ(editorial["name"], "Editorial");
    EXPECT_EQ(editorial["branch_name"], "Main");
    // Read back from the project, to show that the printed stage and the stored one are equal in
    // every field and not just in those checked above.
    const json stored = plan()["nodes"];
    for (const auto& node : stored) {
        if (node["name"] == "Editorial") {
            EXPECT_EQ(node, editorial);
        }
    }
    // What is printed is what was stored: the engine trims names.
    const QString dailies = QString::fromStdString(node_id("Dailies Review"));
    const Result renamed = workflow("update-stage", {dailies, "--name", "  Dailies  "});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_NE(renamed.out.find("\nname: Dailies\n"), std::string::npos) << renamed.out;

    // The new name works at once for finding the stage, and a negative coordinate is taken as a
    // value, not as an option.
    ASSERT_EQ(workflow("move-stage", {"Dailies", "--at", "-5,7.25"}).status, 0);
    const Result copied = workflow("duplicate-stage", {"QC"});
    ASSERT_EQ(copied.status, 0) << copied.err;
    // The copy gets the name of its source with " Copy" added, and its id is printed as for a new
    // stage.
    EXPECT_EQ(copied.out, node_id("QC Copy") + "\n");
    ASSERT_EQ(workflow("delete-stage", {"QC Copy"}).status, 0);
    const json after = plan();
    // 14 stages of the preset, Dailies and two Twins make 17; the copy of QC is gone again.
    EXPECT_EQ(after["nodes"].size(), 14u + 3u);
    for (const auto& node : after["nodes"]) {
        EXPECT_NE(node["name"], "QC Copy");
        if (node["name"] == "Dailies") {
            EXPECT_EQ(node["position_x"], -5.0);
            EXPECT_EQ(node["position_y"], 7.25);
        }
    }

    // Rows with status 1 give the exact message. Those with status 2 leave err empty because the
    // loop does not compare it. The bad positions cover one number, a word, nan and three numbers:
    // only two finite numbers pass.
    const struct {
        QString subcommand;
        QStringList arguments;
        int status;
        std::string err;
    } refusals[] = {
        {"update-stage", {"Twin", "--notes", "n"}, 1, "Several workflow stages are named Twin; use its node id.\n"},
        {"move-stage", {"Twin", "--at", "1,2"}, 1, "Several workflow stages are named Twin; use its node id.\n"},
        {"delete-stage", {"Twin"}, 1, "Several workflow stages are named Twin; use its node id.\n"},
        {"connect", {"Twin", "QC"}, 1, "Several workflow stages are named Twin; use its node id.\n"},
        {"update-stage", {"x", "--notes", "n"}, 1, "Workflow node not found: x\n"},
        {"move-stage", {"x", "--at", "1,2"}, 1, "Workflow node not found: x\n"},
        {"delete-stage", {"x"}, 1, "Workflow node not found: x\n"},
        {"duplicate-stage", {"x"}, 1, "Workflow node not found: x\n"},
        {"explorer", {"x"}, 1, "Workflow node not found: x\n"},
        {"add-stage", {"  "}, 1, "Choose a valid node type or enter a custom node name.\n"},
        {"add-stage", {"QC", "--at", "1"}, 2, ""},
        {"add-stage", {"QC", "--at", "1,y"}, 2, ""},
        {"add-stage", {"QC", "--at", "nan,1"}, 2, ""},
        {"move-stage", {"QC", "--at", "1,2,3"}, 2, ""},
        {"move-stage", {"QC"}, 2, ""},
        {"update-stage", {"QC", "--minutes", "many"}, 2, ""},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.subcommand.toStdString() + " " + refusal.arguments.join(' ').toStdString());
        const Result result = workflow(refusal.subcommand, refusal.arguments);
        EXPECT_EQ(result.status, refusal.status);
        if (refusal.status == 1) {
            EXPECT_EQ(result.err, refusal.err);
        }
    }
    // Twin is still two stages, and by node id each is reachable.
    const std::string twin_id = first_twin["node_id"];
    EXPECT_EQ(workflow("update-stage", {QString::fromStdString(twin_id), "--notes", "first"}).status, 0);
    // Still 17, so none of the refused commands added or removed a stage.
    EXPECT_EQ(plan()["nodes"].size(), 14u + 3u);
}

TEST_F(WorkflowCliTest, DependenciesConnectOnceAndDisconnectOnlyWhatExists)
{
    const Result connected = workflow("connect", {"Production", "Archive", "--type", "Merge"});
    ASSERT_EQ(connected.status, 0) << connected.err;
    // The new dependency's id follows the tab and is not known yet, so only the start of the line
    // is compared here.
    const std::string line = "Production \u2192 Archive  (Merge)\t";
    ASSERT_EQ(connected.out.substr(0, line.size()), line);
    // The pair already connected keeps its dependency, type and id.
    const Result again = workflow("connect", {QString::fromStdString(node_id("Production")), "Archive", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    const json edge = json::parse(again.out);
    EXPECT_EQ(edge["edge_type"], "Merge");
    // Joining the first line to the id from the second call shows that both calls speak of the
    // same dependency.
    EXPECT_EQ(connected.out, line + edge["edge_id"].get<std::string>() + "\n");
    // The preset's 15 and one more; the repeated connect added nothing.
    EXPECT_EQ(plan()["edges"].size(), 16u);

    // Direction counts: Production leads to Archive, so asking for the reverse finds nothing and
    // removes nothing.
    const Result reversed = workflow("disconnect", {"Archive", "Production"});
    EXPECT_EQ(reversed.status, 1);
    EXPECT_EQ(reversed.err, "No dependency connects Archive to Production.\n");
    EXPECT_EQ(workflow("disconnect", {"Production", "Archive"}).status, 0);
    // Disconnecting a second time is a refusal, not a silent success.
    EXPECT_EQ(workflow("disconnect", {"Production", "Archive"}).err,
              "No dependency connects Production to Archive.\n");
    EXPECT_EQ(plan()["edges"].size(), 15u);

    const Result unknown = workflow("connect", {"Production", "x"});
    EXPECT_EQ(unknown.status, 1);
    // connect has its own message for an unknown stage, unlike the "Workflow node not found" of
    // the commands that take a single stage.
    EXPECT_EQ(unknown.err, "Both workflow nodes must exist before they can be connected.\n");
    EXPECT_EQ(workflow("connect", {"QC", "QC"}).err, "A workflow node cannot connect to itself.\n");
}

TEST_F(WorkflowCliTest, ValidationFailsOnlyOnErrors)
{
    const Result feature = workflow("validate");
    EXPECT_EQ(feature.status, 0) << feature.err;
    EXPECT_EQ(feature.out, "Workflow is complete and logically connected.\n");

    // This preset lacks the recommended stages, so it yields warnings and no error. Status 0 and a
    // true "valid" below show that warnings alone do not fail the check.
    ASSERT_EQ(workflow("apply", {"Custom Workflow", "--replace"}).status, 0);
    const Result custom = workflow("validate");
    EXPECT_EQ(custom.status, 0) << custom.err;
    EXPECT_EQ(custom.out, "WARNING  \u2022  missing-editorial  \u2022  Editorial is recommended for picture-based "
                          "production.\n"
                          "WARNING  \u2022  missing-qc  \u2022  QC is recommended before delivery.\n"
                          "WARNING  \u2022  missing-audio  \u2022  Audio review is recommended before final "
                          "delivery.\n"
                          "WARNING  \u2022  missing-di  \u2022  Color/DI review is recommended for picture "
                          "delivery.\n");
    EXPECT_EQ(json::parse(workflow("validate", {"--json"}).out)["valid"], true);

    // Production already leads to Delivery in this preset, so the way back closes a circle.
    ASSERT_EQ(workflow("connect", {"Delivery", "Production"}).status, 0);
    const Result cycle = workflow("validate");
    EXPECT_EQ(cycle.status, 1);
    // The findings go to out and only the verdict to err, so a script can read the report even
    // when the command fails.
    EXPECT_EQ(cycle.err, "The workflow plan is not valid.\n");
    EXPECT_NE(cycle.out.find("ERROR  \u2022  cycle  \u2022  Workflow contains a circular dependency."),
              std::string::npos);
    // The JSON is printed in full although the status is 1, so it can be parsed in either case.
    const Result cycle_json = workflow("validate", {"--json"});
    EXPECT_EQ(cycle_json.status, 1);
    EXPECT_EQ(json::parse(cycle_json.out)["valid"], false);
}

TEST_F(WorkflowCliTest, TemplatesExplorerAndDashboard)
{
    EXPECT_EQ(workflow("templates").out, "(none)\n");
    const Result saved = workflow("save-template", {"Night Shoot", "--json"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string template_id = json::parse(saved.out)["template_id"];
    // The name is already taken by the template saved above, so a second one is refused instead of
    // replacing it.
    const Result duplicate = workflow("save-template", {"Night Shoot"});
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_FALSE(duplicate.err.empty());
    const Result second = workflow("save-template", {"Day Shoot"});
    ASSERT_EQ(second.status, 0) << second.err;
    // nlohmann::json reads a braced list of pairs that begin with a string as an object, so this
    // is an array of two objects. Day Shoot comes first though it was saved last. Without --json
    // its id was printed alone, so dropping the line end gives the id.
    EXPECT_EQ(json::parse(workflow("templates", {"--json"}).out),
              json({{{"template_id", second.out.substr(0, second.out.size() - 1)},
                     {"name", "Day Shoot"},
                     {"preset_id", "feature-film"}},
                    {{"template_id", template_id}, {"name", "Night Shoot"}, {"preset_id", "feature-film"}}}));
    EXPECT_EQ(lines(workflow("templates").out)[1], "Night Shoot\tfeature-film\t" + template_id);

    ASSERT_EQ(workflow("update-stage", {"Editorial", "--files", "cut.mov", "--notes", "Reel 1"}).status, 0);
    const Result explored = workflow("explorer", {"Editorial", "--json"});
    ASSERT_EQ(explored.status, 0) << explored.err;
    const json selection = json::parse(explored.out);
    EXPECT_EQ(selection["node"]["node_id"], node_id("Editorial"));
    // The test never set a folder: this one came with the stage from the preset, while the files
    // and notes are those just stored.
    EXPECT_EQ(selection["folders"], json({"04_EDITORIAL"}));
    EXPECT_EQ(selection["files"], json({"cut.mov"}));
    EXPECT_EQ(selection["notes"], "Reel 1");
    EXPECT_EQ(lines(workflow("explorer", {"Editorial"}).out)[0], "stage: Editorial");

    const Result dashboard = workflow("dashboard", {"--json"});
    ASSERT_EQ(dashboard.status, 0) << dashboard.err;
    std::vector<std::string> keys;
    const json figures = json::parse(dashboard.out);
    for (const auto& [key, value] : figures.items()) {
        keys.push_back(key);
    }
    // Sorted so that the check covers which figures there are, not the order in which they are
    // printed.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"archive_status", "delivery_ready", "department_status",
                                              "folder_health", "missing_assets", "qc_percent", "workflow_percent"}));
    // This test changed no stage's status, so the progress is still 0. The plain form writes each
    // figure as a name, a colon and its value.
    EXPECT_NE(workflow("dashboard").out.find("workflow_percent: 0\n"), std::string::npos);
}

} // namespace
} // namespace tsvo::cli
