/*
 * Times one complete `workflow apply --replace` child process, then starts twelve more and sends
 * each SIGKILL after a longer fraction of that time. The timed run also puts a plan in place, so
 * the first kill already has an old plan to fall back to. After each kill the project database is
 * read directly, and its profile, metadata, node and edge rows must all describe the same preset.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include <signal.h>

#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "support/tsvo_process.hpp"

namespace tsvo::cli {
namespace {

using tsvo::testing::start_process;

// Replacing a plan with `kill -9` at moments spread over one uninterrupted
// run: the project always holds one whole plan, old or new.
TEST(WorkflowKillTest, AKilledReplacementLeavesOneWholePlan)
{
    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    const Project project = foundation.create(dir.path(), "Kill Plan");
    const QString folder = QString::fromStdString(dir.path().string());
    // Stages and dependencies of each preset used.
    const std::map<std::string, std::pair<std::int64_t, std::int64_t>> shapes = {
        {"feature-film", {14, 15}}, {"podcast", {10, 9}}, {"color-only", {8, 7}}};
    const QStringList presets = {"podcast", "feature-film", "color-only"};

    const auto started = std::chrono::steady_clock::now();
    auto whole = start_process({"workflow", "apply", folder, "feature-film", "--replace"});
    ASSERT_TRUE(whole->waitForFinished(60000));
    const auto run = std::chrono::steady_clock::now() - started;

    const auto query = [&](const std::string& sql) {
        return foundation.connect(project, "project.db", [&](db::Connection& c) { return c.query(sql); });
    };
    for (int attempt = 0; attempt < 12; ++attempt) {
        auto process = start_process({"workflow", "apply", folder, presets[attempt % 3], "--replace"});
        // Multiplying before dividing keeps the fraction: a 600 ms run gives 0 ms at attempt 0,
        // 250 ms at attempt 5 and 550 ms at attempt 11.
        std::this_thread::sleep_for(run * attempt / 12);
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        // Waiting here ensures the killed process is gone before the queries read the database.
        process->waitForFinished(60000);

        SCOPED_TRACE("kill " + std::to_string(attempt));
        const auto profiles = query("SELECT profile_id, preset_id FROM workflow_profiles");
        ASSERT_EQ(profiles.size(), 1u);
        const std::string preset = profiles[0][1].as_string();
        const std::string id = profiles[0][0].as_string();
        // Guards the `shapes.at` calls below, which would throw for a preset not in the table.
        ASSERT_TRUE(shapes.contains(preset)) << preset;
        EXPECT_EQ(query("SELECT value FROM metadata WHERE key = 'workflow_preset'")[0][0].as_string(), preset);
        EXPECT_EQ(query("SELECT count(*) FROM workflow_nodes")[0][0].as_int(), shapes.at(preset).first);
        // Equal totals with and without the profile filter mean no node of a replaced plan stayed
        // behind.
        EXPECT_EQ(query("SELECT count(*) FROM workflow_nodes WHERE profile_id = '" + id + "'")[0][0].as_int(),
                  shapes.at(preset).first);
        EXPECT_EQ(query("SELECT count(*) FROM workflow_edges e WHERE e.profile_id = '" + id
                        + "' AND EXISTS (SELECT 1 FROM workflow_nodes WHERE node_id = e.source_node_id) "
                          "AND EXISTS (SELECT 1 FROM workflow_nodes WHERE node_id = e.target_node_id)")[0][0]
                      .as_int(),
                  shapes.at(preset).second);
        EXPECT_EQ(query("SELECT count(*) FROM workflow_edges")[0][0].as_int(), shapes.at(preset).second);
    }
}

} // namespace
} // namespace tsvo::cli
