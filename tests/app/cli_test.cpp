#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "tsvo/cli.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

struct Result {
    int status = 0;
    std::string out;
    std::string err;
};

Result run_cli(const QStringList& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = run(arguments, out, err);
    return {status, out.str(), err.str()};
}

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(CliTest, InitOpenAndValidateAProject)
{
    tsvo::testing::TempDir dir;
    const Result created = run_cli({"init", text(dir.path()), "--name", "Night Shoot", "--json"});
    ASSERT_EQ(created.status, 0) << created.err;
    const auto project = nlohmann::ordered_json::parse(created.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : project.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"project_id", "name", "root", "created_at", "format_version"}));
    EXPECT_EQ(project["name"], "Night Shoot");
    EXPECT_EQ(project["root"], dir.path().string());
    EXPECT_EQ(project["format_version"], 1);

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

    const Result blank = run_cli({"init", text(dir.path()), "--name", "  "});
    EXPECT_EQ(blank.status, 1);
    EXPECT_EQ(blank.err, "Project name cannot be empty.\n");

    const Result absent = run_cli({"open", text(dir / "absent")});
    EXPECT_EQ(absent.status, 1);
}

TEST(CliTest, BadUsageExitsWithTwo)
{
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
    const Result init_help = run_cli({"init", "--help"});
    EXPECT_EQ(init_help.status, 0);
    EXPECT_NE(init_help.out.find("--name"), std::string::npos);
    EXPECT_NE(init_help.out.find("--json"), std::string::npos);
}

} // namespace
} // namespace tsvo::cli
