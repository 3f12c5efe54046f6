/*
 * Runs project scans over files in a temporary folder and checks what reaches the index, the
 * history, the notifications and the window. Two tests start the scan through the window's scan
 * operation; the third puts a paused worker into the scan slot itself and closes over it. Scans
 * run in the background, so the tests that let one finish keep the event loop going until the slot
 * is free, for at most 20 seconds.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/support/prompts.hpp"
#include "ui/workers/scan_worker.hpp"
#include "ui/workers/worker_set.hpp"
#include "ui/workspace/close_guard.hpp"
#include "ui/workspace/scan_controller.hpp"

namespace tsvo::ui {
namespace {

TEST(ScanControllerTest, ScanProjectRunsOnTheScanSlotAndIndexesTheProject)
{
    tsvo::testing::TempDir dir;
    tsvo::testing::write_file(dir / "Shoot" / "A001" / "clip.mov", "frames");
    // The application data lies beside the Shoot folder, not inside it, so it cannot add to the
    // asset count.
    ApplicationContainer container{dir / "data"};
    const Project project = container.create_project(dir / "Shoot", "Shoot");
    MainWindow window(container);
    window.set_project(project);
    WorkerSet workers;
    // Not called directly: the window's scan operation reaches the worker slot through it. Being
    // declared last, it is destroyed before the container, window and workers it was given.
    ScanController scans(container, window, workers);

    window.run_operation(WindowOperation::scan);
    // Read before the event loop runs again: the slot has to be taken by the time run_operation
    // returns.
    EXPECT_TRUE(workers.slot_busy(WorkerSlot::scan));
    // The operator opens another project while the scan runs: its end must
    // not switch the window back.
    std::filesystem::create_directories(dir / "Other");
    const Project other = container.create_project(dir / "Other", "Other");
    window.set_project(other);
    QElapsedTimer waited;
    waited.start();
    // qWait processes events while it waits, so whatever the worker queues to this thread is
    // delivered. The time limit turns a stuck scan into a failure instead of a hang.
    while (workers.slot_busy(WorkerSlot::scan) && waited.elapsed() < 20000) {
        QTest::qWait(20);
    }
    ASSERT_FALSE(workers.slot_busy(WorkerSlot::scan)) << "the scan did not finish";
    // Asked of the scanned project, although the window now shows the other one.
    const auto assets = container.scanner->recent_assets(project);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].relative_path, "A001/clip.mov");
    EXPECT_EQ(container.history->recent(project).at(0).kind, "scan");
    EXPECT_EQ(window.project()->root, other.root);
    const auto notices = container.state->notifications(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Scan complete");
    // Only the start is compared, because the time taken differs from run to run.
    EXPECT_TRUE(notices[0].message.startsWith("1 assets indexed in ")) << notices[0].message.toStdString();
}

TEST(ScanControllerTest, TheSharedSurfacesFollowTheScanWithoutItsPage)
{
    tsvo::testing::TempDir dir;
    // The expected texts below contain this exact count, so a change here has to be made there
    // too.
    for (int i = 0; i < 260; ++i) {
        tsvo::testing::write_file(dir / "Shoot" / "A001" / ("clip" + std::to_string(i) + ".mov"), "frames");
    }
    ApplicationContainer container{dir / "data"};
    MainWindow window(container);
    WorkerSet workers;
    ScanController scans(container, window, workers);
    ScriptedPrompts answers;
    // From here on messages are recorded instead of opening a box that would wait for a click.
    ScopedPrompts scoped(answers);

    // Without a project the operator is told what to do first.
    window.run_operation(WindowOperation::scan);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].informative_text, "Create or open a Production Vexo project before you scan.");

    const Project project = container.create_project(dir / "Shoot", "Shoot");
    window.set_project(project);
    window.run_operation(WindowOperation::scan);
    // A reference, not a copy: the checks after each scan read the monitor's new values through
    // it.
    const MonitorState& state = window.health_widget()->monitor_state();
    EXPECT_EQ(state.process_name, "SMART SCANNER");
    EXPECT_EQ(state.process_state, "SCANNING");
    EXPECT_EQ(state.process_detail, "Reading project storage and comparing folder signatures");
    // No value means that the share done is unknown, which differs from the 0.0 after a failure
    // and the 1.0 at the end.
    EXPECT_FALSE(state.progress.has_value());
    EXPECT_TRUE(state.active);
    QElapsedTimer waited;
    waited.start();
    while (workers.slot_busy(WorkerSlot::scan) && waited.elapsed() < 20000) {
        QTest::qWait(20);
    }
    // Read after the end: the label still carries the running text with the final count, while the
    // monitor has moved on to INDEX CURRENT.
    EXPECT_EQ(window.preview_panel()->status_label()->text(), "SCANNING  \u2022  260 ASSETS");
    EXPECT_EQ(state.process_state, "INDEX CURRENT");
    EXPECT_TRUE(state.process_detail.startsWith("260 assets indexed in ")) << state.process_detail.toStdString();
    EXPECT_TRUE(state.process_detail.endsWith("s  \u2022  0 missing")) << state.process_detail.toStdString();
    EXPECT_EQ(state.progress, 1.0);
    EXPECT_FALSE(state.active);

    // A scan that fails leaves the monitor stopped with its message.
    std::filesystem::remove_all(dir / "Shoot" / ".tsvo");
    window.run_operation(WindowOperation::scan);
    // Restarted so that the second scan gets the full 20 seconds.
    waited.restart();
    while (workers.slot_busy(WorkerSlot::scan) && waited.elapsed() < 20000) {
        QTest::qWait(20);
    }
    EXPECT_EQ(state.process_state, "STOPPED");
    EXPECT_FALSE(state.process_detail.isEmpty());
    EXPECT_EQ(state.progress, 0.0);
    EXPECT_FALSE(state.active);
    // The last message, since the first one recorded was the request to open a project.
    EXPECT_EQ(answers.messages.back().text, "Project scan stopped safely");
}

TEST(ScanControllerTest, ClosingTheWindowDuringAPausedScanCancelsItCleanly)
{
    tsvo::testing::TempDir dir;
    tsvo::testing::write_file(dir / "Shoot" / "A001" / "clip.mov", "frames");
    ApplicationContainer container{dir / "data"};
    const Project project = container.create_project(dir / "Shoot", "Shoot");
    // This first scan puts clip.mov into the index. The files are then swapped, so a second scan
    // that ran to its end would have both a missing asset to mark and a new one to add.
    container.scanner->scan(project);
    std::filesystem::remove(dir / "Shoot" / "A001" / "clip.mov");
    tsvo::testing::write_file(dir / "Shoot" / "A001" / "clip2.mov", "frames");
    WorkerSet workers;
    auto worker = ScanWorker::for_project(container.modules.scanner, project);
    worker->pause();  // held at its first file until the close releases it
    // The set takes ownership, so only a plain pointer is kept. It is read after confirm_close,
    // which means the finished worker must still exist then.
    ControllableWorker* scan = workers.start_in_slot(WorkerSlot::scan, std::move(worker), nullptr, nullptr);

    ScriptedPrompts answers;
    ScopedPrompts scoped(answers);
    // Answers the question that confirm_close asks while a worker is busy.
    answers.message_answers.push_back(QMessageBox::Close);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(confirm_close(workers, nullptr, {}));
    EXPECT_LT(took.elapsed(), 3000) << "a paused scan stops at once when cancelled";
    EXPECT_TRUE(scan->isFinished());

    const OperationRecord last = container.history->recent(project).at(0);
    EXPECT_EQ(last.kind, "scan");
    EXPECT_EQ(last.status, "cancelled");
    const auto assets = container.scanner->recent_assets(project);
    // Still one asset: clip2.mov was not added, and clip.mov counts as present although its file
    // is gone.
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_TRUE(assets[0].is_present) << "a cancelled scan marks nothing missing";
}

} // namespace
} // namespace tsvo::ui
