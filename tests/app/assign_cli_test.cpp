/*
 * Runs the assign preview and apply commands through run_cli and compares exit statuses, exact
 * output text and the files on disk. One test carries a plan the whole way: preview prints it as
 * JSON, the test saves that text, and apply reads it back and places the files. The other saves
 * damaged variants of a real plan and checks that apply turns them down before a file is placed or
 * an operation recorded. Each test has its own temporary project and card folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using tsvo::testing::write_file;

class AssignCliTest : public ::testing::Test {
protected:
    // The folders are declared further down but are members, so both exist before this body runs.
    AssignCliTest() { db::ProjectDatabaseFoundation().create(project.path(), "Card Day"); }

    QString folder() const { return text(project.path()); }

    tsvo::testing::TempDir project;
    tsvo::testing::TempDir card;
};

TEST_F(AssignCliTest, APreviewSavedAsJsonIsTheApplicationsPlan)
{
    write_file(card / "A001.wav", "take one");
    write_file(card / "still.gif", "gif");
    // Shares its stem with still.gif, which must still be proposed for the reference folder.
    write_file(project / "05_AUDIO/IMPORTS/still.wav", "x");
    const Result preview = run_cli({"assign", "preview", folder(), text(card / "A001.wav"), text(card / "gone.wav"),
                                    text(card / "still.gif")});
    ASSERT_EQ(preview.status, 0) << preview.err;
    // A missing source is reported on the error stream while the status stays 0, and the summary
    // below still counts Missing 0.
    EXPECT_EQ(preview.err, "Source not found, passed over: " + (card / "gone.wav").string() + "\n");
    // Sources are printed in canonical form, so the expected text resolves links in the temporary
    // folder's path too.
    EXPECT_EQ(preview.out, "Copy\tpreview\tAudio\t64%\t" + fs::canonical(card / "A001.wav").string()
                               + "\t05_AUDIO/IMPORTS/A001.wav\n"
                                 "Copy\tpreview\tReference\t64%\t" + fs::canonical(card / "still.gif").string()
                               + "\t14_DOCUMENTS/REFERENCE/still.gif\n"
                                 "Move 0  \u2022  Copy 2  \u2022  Ignore 0  \u2022  Missing 0  \u2022  Conflicts 0. "
                                 "No file has changed.\n");

    // Naming the folder must find both files. plan.json is saved into it afterwards, so the plan
    // doesn't list itself.
    const Result json = run_cli({"assign", "preview", folder(), text(card.path()), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(nlohmann::json::parse(json.out).size(), 2u);
    write_file(card / "plan.json", json.out);
    const Result applied = run_cli({"assign", "apply", folder(), text(card / "plan.json"), "--json"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    // The first serial shows that the two previews before it used none.
    EXPECT_EQ(nlohmann::json::parse(applied.out), nlohmann::json({{"serial", "TSVO-OP-00000001"}}));
    EXPECT_TRUE(fs::exists(project / "05_AUDIO/IMPORTS/A001.wav"));
    EXPECT_TRUE(fs::exists(project / "14_DOCUMENTS/REFERENCE/still.gif"));

    // The same plan again: its first destination is taken now.
    const Result again = run_cli({"assign", "apply", folder(), text(card / "plan.json")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "Destination already exists: A001.wav\n");
    // Missing arguments give status 2, unlike the 1 of a plan that was read and refused.
    EXPECT_EQ(run_cli({"assign", "apply", folder()}).status, 2);
    EXPECT_EQ(run_cli({"assign", "preview", folder()}).status, 2);
}

TEST_F(AssignCliTest, AnythingButAPreviewIsRefusedAndChangesNothing)
{
    write_file(card / "A001.wav", "take one");
    const auto plan = nlohmann::json::parse(run_cli({"assign", "preview", folder(), text(card.path()), "--json"}).out);
    // Changes one field in a fresh copy of the plan, so each case has a single defect.
    const auto with = [&](const char* key, const nlohmann::json& value) {
        nlohmann::json changed = plan;
        changed[0][key] = value;
        return changed.dump();
    };
    const struct {
        std::string content;
        std::string what;
    } cases[] = {
        {"", "the file is not JSON"},
        {"[{\"source\": ", "the file is not JSON"},
        {"{\"proposals\": []}", "the file does not hold a list of proposals"},
        {"[1]", "proposal 1 is not an object"},
        {with("confidence", "high"), "proposal 1 has no number \"confidence\""},
        {with("source", 7), "proposal 1 has no text \"source\""},
        {[&] {
             // An absent key must give the same kind of message as one of the wrong type.
             nlohmann::json changed = plan;
             changed[0].erase("destination_relative");
             return changed.dump();
         }(),
         "proposal 1 has no text \"destination_relative\""},
    };
    for (const auto& c : cases) {
        write_file(card / "plan.json", c.content);
        const Result refused = run_cli({"assign", "apply", folder(), text(card / "plan.json")});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "Not a Smart Assign preview: " + c.what + ".\n");
    }
    write_file(card / "huge.json", "");
    // One byte over the limit. The content is all zero bytes, not JSON, so the size message shows
    // that size is checked before parsing.
    fs::resize_file(card / "huge.json", 64'000'001);
    EXPECT_EQ(run_cli({"assign", "apply", folder(), text(card / "huge.json")}).err,
              "Not a Smart Assign preview: the file holds more than 64,000,000 bytes.\n");
    // A FIFO without a writer would block an ordinary open for reading, so apply must return at
    // all, with status 1.
    ASSERT_EQ(::mkfifo((card / "pipe.json").c_str(), 0600), 0);
    EXPECT_EQ(run_cli({"assign", "apply", folder(), text(card / "pipe.json")}).status, 1);
    // Not even the destination folder may have been created by the refused plans.
    EXPECT_FALSE(fs::exists(project / "05_AUDIO/IMPORTS"));
    EXPECT_EQ(run_cli({"history", folder(), "--json"}).out.find("smart-assign"), std::string::npos);
}

} // namespace
} // namespace tsvo::cli
