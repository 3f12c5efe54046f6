/*
 * Checks the rounding of the availability percentage, then runs an ApplicationContainer,
 * MainWindow and WorkspaceSurfaces together on a temporary project. Metrics arrive asynchronously,
 * so a test sets the project, pumps the event loop until metrics_pending() turns false, and only
 * then reads the title bar. The last test holds a lock on asset.db and measures how quickly events
 * are still delivered.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <QLabel>
#include <QTest>

#include "application/application_container.hpp"
#include "database/connection_factory.hpp"
#include "services/scanner_service.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/panels/project_notes_widget.hpp"
#include "ui/workspace/workspace_surfaces.hpp"

namespace tsvo::ui {
namespace {

// Pumps the event loop in 10 ms slices so that queued results can arrive, until done() holds or
// the limit passes. done() is asked once more at the end, so a condition that turns true during
// the last slice still counts.
bool wait_for(const std::function<bool()>& done, int limit_ms = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit_ms) {
        QTest::qWait(10);
    }
    return done();
}

TEST(WorkspaceSurfacesTest, AvailabilityRoundsHalvesToEven)
{
    // With 8 assets and 1 missing, 7/8 is 87.5 and goes to the even 88; with 200 and 1 missing,
    // 99.5 goes to 100. A project without assets counts as fully available, which also avoids
    // dividing by zero.
    const struct {
        std::int64_t assets, missing, percent;
    } cases[] = {{0, 0, 100}, {8, 2, 75}, {8, 1, 88}, {200, 1, 100}, {3, 3, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(availability_percent(c.assets, c.missing), c.percent) << c.assets << "/" << c.missing;
    }
}

TEST(WorkspaceSurfacesTest, MetricsAndNoteFollowTheProject)
{
    tsvo::testing::TempDir dir;
    ApplicationContainer container{dir / "data"};
    const Project project = container.create_project(dir.path(), "P");
    MainWindow window(container);
    // Declared last, so it is destroyed before the window and the container it was built from.
    WorkspaceSurfaces surfaces(container, window);

    window.set_project(project);
    ASSERT_TRUE(wait_for([&] { return !surfaces.metrics_pending(); }));
    EXPECT_EQ(window.title_bar()->metric_value(0)->text(), "0");
    EXPECT_EQ(window.title_bar()->metric_value(3)->text(), "100%");

    // Emitting the signal takes the place of a user saving the note. The stored note is then
    // polled with the event loop running, because the write need not be finished when the emit
    // returns.
    Q_EMIT window.notes_widget()->noteSaved(QStringLiteral("Reel 2 missing"));
    QElapsedTimer waited;
    waited.start();
    while (container.projects->note(project).isEmpty() && waited.elapsed() < 10000) {
        QTest::qWait(20);
    }
    EXPECT_EQ(container.projects->note(project), "Reel 2 missing");
}

TEST(WorkspaceSurfacesTest, TheWindowKeepsAnsweringWhileAScanHoldsTheAssetIndex)
{
    tsvo::testing::TempDir dir;
    ApplicationContainer container{dir / "data"};
    std::filesystem::create_directory(dir / "P");
    const Project project = container.create_project(dir / "P", "P");
    tsvo::testing::write_file(dir / "P/A001/clip.mov", "frames");
    container.scanner->scan(project);
    MainWindow window(container);
    WorkspaceSurfaces surfaces(container, window);
    window.set_project(project);
    ASSERT_TRUE(wait_for([&] { return !surfaces.metrics_pending(); }));

    // What a scan's closing commit does to readers: asset.db locked outright.
    db::Connection writer = db::Connection::open(db::ConnectionFactory::database_path(project, "asset.db"),
                                                 db::ConnectionSettings{false, 100, {}});
    writer.execute("BEGIN EXCLUSIVE");
    QElapsedTimer latency;
    latency.start();
    qint64 longest = 0;
    for (int tick = 0; tick < 5; ++tick) {
        window.refresh_workspace();   // the 5-second tick
        window.set_project(project);  // and a project switch
        // Two clocks run here: this one times the delivery of a zero timer, while latency covers
        // the whole round, so a wait inside refresh_workspace() or set_project() itself is caught
        // too.
        QElapsedTimer event;
        event.start();
        bool delivered = false;
        // The lambda writes to a local of this round, which stays alive because the loop below
        // does not end before the timer has fired.
        QTimer::singleShot(0, &window, [&] { delivered = true; });
        while (!delivered) {
            QCoreApplication::processEvents();
        }
        longest = std::max(longest, event.elapsed());
        longest = std::max(longest, latency.restart());
    }
    EXPECT_LT(longest, 100) << "the interface thread waited on the database lock";
    // Ends the lock without having changed anything, so that loads can read asset.db again.
    writer.execute("ROLLBACK");

    ASSERT_TRUE(wait_for([&] { return !surfaces.metrics_pending(); }));
    // A load begun under the lock may have ended without a count, so a fresh one is requested
    // before the single scanned clip is expected in the title bar.
    window.refresh_workspace();
    ASSERT_TRUE(wait_for([&] { return !surfaces.metrics_pending(); }));
    EXPECT_EQ(window.title_bar()->metric_value(0)->text(), "1");
}

} // namespace
} // namespace tsvo::ui
