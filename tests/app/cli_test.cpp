/*
 * Runs the tsvo commands for making, opening and inspecting projects through run_cli and checks
 * exit status, standard output and error text. A command that does its work exits with 0, one that
 * refuses the request exits with 1, and a command line it cannot accept exits with 2. The project
 * folders live in a TempDir per test, but run_cli keeps one application state folder for the whole
 * process, so what one call records there is seen by later calls, in other tests too.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

TEST(CliTest, InitOpenAndValidateAProject)
{
    tsvo::testing::TempDir dir;
    const Result created = run_cli({"init", text(dir.path()), "--name", "Night Shoot", "--json"});
    ASSERT_EQ(created.status, 0) << created.err;
    // ordered_json keeps the keys in the order they were printed, where plain json would sort
    // them, so the comparison below pins the order of the fields as well.
    const auto project = nlohmann::ordered_json::parse(created.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : project.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"project_id", "name", "root", "created_at", "format_version"}));
    EXPECT_EQ(project["name"], "Night Shoot");
    EXPECT_EQ(project["root"], dir.path().string());
    EXPECT_EQ(project["format_version"], 1);

    // The id must come back from what init stored in the folder; an open that made a new id would
    // fail here.
    const Result opened = run_cli({"open", text(dir.path()), "--json"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(opened.out)["project_id"], project["project_id"]);

    const Result plain = run_cli({"open", text(dir.path())});
    EXPECT_NE(plain.out.find("name: Night Shoot\n"), std::string::npos) << plain.out;

    const Result valid = run_cli({"validate", text(dir.path())});
    EXPECT_EQ(valid.status, 0);
    EXPECT_EQ(valid.out, "ok\n");
}

TEST(CliTest, RefusalsExitWithOneAndTheirMessage)
{
    tsvo::testing::TempDir dir;
    const Result not_project = run_cli({"validate", text(dir.path())});
    EXPECT_EQ(not_project.status, 1);
    EXPECT_EQ(not_project.err, "This folder does not contain a Tessivar .tsvo project Vexo.\n");
    EXPECT_TRUE(not_project.out.empty());

    // A name of spaces only counts as empty. The option is present, so this is a refusal with
    // status 1, not bad usage.
    const Result blank = run_cli({"init", text(dir.path()), "--name", "  "});
    EXPECT_EQ(blank.status, 1);
    EXPECT_EQ(blank.err, "Project name cannot be empty.\n");

    const Result absent = run_cli({"open", text(dir / "absent")});
    EXPECT_EQ(absent.status, 1);
}

TEST(CliTest, BadUsageExitsWithTwo)
{
    // The first case is an empty argument list. The folders named here are not set up by the test:
    // the arguments have to be rejected before a folder is looked at, or a case could end with
    // status 1 instead.
    const std::vector<QStringList> cases = {
        {},
        {"no-such-command"},
        {"init", "/tmp"},                       // --name missing
        {"validate"},                           // folder missing
        {"open", "/a", "/b"},                   // one folder too many
        {"open", "/a", "--bogus"},
    };
    for (const auto& arguments : cases) {
        const Result result = run_cli(arguments);
        EXPECT_EQ(result.status, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(CliTest, HelpExplainsTheCommands)
{
    const Result overview = run_cli({"--help"});
    EXPECT_EQ(overview.status, 0);
    for (const auto* name : {"init", "validate", "open"}) {
        EXPECT_NE(overview.out.find(name), std::string::npos) << name;
    }
    // Help wins over the missing folder and --name, which would otherwise make this bad usage with
    // status 2.
    const Result init_help = run_cli({"init", "--help"});
    EXPECT_EQ(init_help.status, 0);
    EXPECT_NE(init_help.out.find("--name"), std::string::npos);
    EXPECT_NE(init_help.out.find("--json"), std::string::npos);
}

TEST(CliTest, CreateAStructuredProjectAndInspectIt)
{
    tsvo::testing::TempDir dir;
    // Unlike init, which turns the given folder itself into the project, create takes a parent
    // folder and makes the project in a new folder below it, named after --name.
    const Result created = run_cli({"create", text(dir.path()), "--name", "Pod One", "--type", "Podcast", "--preset",
                                    "podcast", "--json"});
    ASSERT_EQ(created.status, 0) << created.err;
    const auto project = nlohmann::json::parse(created.out);
    const auto root = dir / "Pod One";
    EXPECT_EQ(project["root"], root.string());
    for (const auto* folder : {"05_AUDIO/BOOM", "08_MUSIC/STEMS", "14_DOCUMENTS/LEGAL"}) {
        EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
    }

    // The status is not checked here: if info printed nothing, the parse would throw and fail the
    // test.
    const auto info = nlohmann::json::parse(run_cli({"info", text(root), "--json"}).out);
    EXPECT_EQ(info["profile"]["project_type"], "Podcast");
    EXPECT_EQ(info["profile"]["departments"], 5);
    EXPECT_EQ(info["metrics"]["assets"], 0);
    // In a new project the folders counted on disk must agree with the number its profile gives.
    EXPECT_EQ(info["metrics"]["folders"], info["profile"]["folders"]);

    // The note is trimmed before it is kept, while its inner spaces stay; the plain output adds
    // the newline.
    EXPECT_EQ(run_cli({"note", text(root), "--set", "  Dialogue edit locked  "}).status, 0);
    EXPECT_EQ(run_cli({"note", text(root)}).out, "Dialogue edit locked\n");

    // The list may also hold projects from earlier tests, so only its first entry, the latest
    // project, is checked and not its length.
    const auto recent = nlohmann::json::parse(run_cli({"recent", "--json"}).out);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent[0]["path"], root.string());

    // --departments maps each department to its folders. Here only Camera is given, with Cards,
    // which yields 01_CAMERA/CARDS, and no folder appears for a department left out, such as
    // 02_DIT.
    const Result manual = run_cli({"create", text(dir.path()), "--name", "Cam Only", "--type", "Movie", "--mode",
                                   "Manual", "--departments", R"({"Camera": ["Cards"]})"});
    ASSERT_EQ(manual.status, 0) << manual.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Cam Only" / "01_CAMERA" / "CARDS"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Cam Only" / "02_DIT"));
}

TEST(CliTest, CreateRefusalsAndUsage)
{
    tsvo::testing::TempDir dir;
    const Result unknown_type = run_cli({"create", text(dir.path()), "--name", "X", "--type", "Sitcom"});
    EXPECT_EQ(unknown_type.status, 1);
    EXPECT_EQ(unknown_type.err, "Choose a supported production type.\n");
    // The JSON is well formed and only the name in it is unknown, so this is a refusal with status
    // 1.
    const Result unknown_department =
        run_cli({"create", text(dir.path()), "--name", "X", "--type", "Movie", "--departments", R"({"Catering": []})"});
    EXPECT_EQ(unknown_department.status, 1);
    EXPECT_EQ(unknown_department.err, "Unknown departments: Catering\n");

    EXPECT_EQ(run_cli({"create", text(dir.path()), "--name", "X"}).status, 2);
    // Valid JSON, but an array instead of an object, so it counts as bad usage. An unknown preset
    // on the next line does too, while an unknown type above is a refusal.
    EXPECT_EQ(run_cli({"create", text(dir.path()), "--name", "X", "--type", "Movie", "--departments", "[1]"}).status, 2);
    EXPECT_EQ(run_cli({"create", text(dir.path()), "--name", "X", "--type", "Movie", "--preset", "Telenovela"}).status, 2);
    // None of the five runs may leave a folder "X" or part of one behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CliTest, PresetsListTheCatalogue)
{
    const auto presets = nlohmann::json::parse(run_cli({"presets", "--json"}).out);
    // This stops the test before presets[15], the last of the 16 entries, is read; indexing a
    // const array past its end is undefined.
    ASSERT_EQ(presets.size(), 16u);
    EXPECT_EQ(presets[0]["preset_id"], "feature-film");
    EXPECT_EQ(presets[15]["node_types"], nlohmann::json::array({"Production", "Delivery"}));
    EXPECT_NE(run_cli({"presets"}).out.find("vfx-only"), std::string::npos);
}

} // namespace
} // namespace tsvo::cli
