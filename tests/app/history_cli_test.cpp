/*
 * Writes operations into a new project through HistoryService and reads them back through the
 * history and checkpoints commands. One scan is completed and one rename fails, which gives the
 * commands both outcomes to show.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "database/project_database_foundation.hpp"
#include "services/history_service.hpp"

namespace tsvo::cli {
namespace {

TEST(HistoryCliTest, OperationsItemsAndCheckpoints)
{
    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    const Project project = foundation.create(dir.path(), "P");
    const HistoryService history(foundation.connection_factory(),
                                 std::make_shared<SerialService>(foundation.connection_factory()));
    const QString first = history.begin(project, "scan", "Incremental project scan started");
    history.complete(project, first, "Indexed 0 assets across 1 folders");
    const QString second = history.begin(project, "rename", "Rename");
    history.add_item(project, second, "a.mov", QString("b.mov"), 3, QString(64, u'0'));
    // Failing the operation also fails its unfinished item: the item is expected as "failed" below
    // although nothing sets its status directly.
    history.fail(project, second, "Target exists");

    const auto listed = nlohmann::json::parse(run_cli({"history", text(dir.path()), "--json"}).out);
    ASSERT_EQ(listed.size(), 2u);
    // The newest operation comes first, so the rename is at 0 and the scan at 1.
    EXPECT_EQ(listed[0]["serial"], second.toStdString());
    EXPECT_EQ(listed[0]["status"], "failed");
    EXPECT_EQ(listed[0]["error_message"], "Target exists");
    EXPECT_EQ(listed[1]["kind"], "scan");

    const auto one = nlohmann::json::parse(run_cli({"history", text(dir.path()), "--serial", second, "--json"}).out);
    ASSERT_EQ(one["items"].size(), 1u);
    EXPECT_EQ(one["items"][0]["target"], "b.mov");
    EXPECT_EQ(one["items"][0]["status"], "failed");

    const auto checkpoints = nlohmann::json::parse(run_cli({"checkpoints", text(dir.path()), "--json"}).out);
    // Two operations but one checkpoint: the completed scan has one, the failed rename has none.
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints[0]["operation_serial"], first.toStdString());

    // A serial that isn't recorded ends with status 1 and a message, not with an empty result.
    const Result unknown = run_cli({"history", text(dir.path()), "--serial", "TSVO-OP-00000077"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "No operation TSVO-OP-00000077 is recorded in this project.\n");
}

} // namespace
} // namespace tsvo::cli
