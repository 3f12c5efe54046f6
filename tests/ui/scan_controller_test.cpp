#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/workers/worker_set.hpp"
#include "ui/workspace/scan_controller.hpp"

namespace tsvo::ui {
namespace {

TEST(ScanControllerTest, ScanProjectRunsOnTheScanSlotAndIndexesTheProject)
{
    tsvo::testing::TempDir dir;
    tsvo::testing::write_file(dir / "Shoot" / "A001" / "clip.mov", "frames");
    ApplicationContainer container{dir / "data"};
    const Project project = container.create_project(dir / "Shoot", "Shoot");
    MainWindow window(container);
    window.set_project(project);
    WorkerSet workers;
    ScanController scans(container, window, workers);

    window.run_operation(WindowOperation::scan);
    EXPECT_TRUE(workers.slot_busy(WorkerSlot::scan));
    QElapsedTimer waited;
    waited.start();
    while (workers.slot_busy(WorkerSlot::scan) && waited.elapsed() < 20000) {
        QTest::qWait(20);
    }
    ASSERT_FALSE(workers.slot_busy(WorkerSlot::scan)) << "the scan did not finish";
    const auto assets = container.scanner->recent_assets(project);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].relative_path, "A001/clip.mov");
    EXPECT_EQ(container.history->recent(project).at(0).kind, "scan");
}

} // namespace
} // namespace tsvo::ui
