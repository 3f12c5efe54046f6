/*
 * Grabs the main window into pixmaps for three scenes and writes them as PNG files into the
 * directory named by an environment variable. Each test has its own temporary folder and
 * ApplicationContainer, while the QApplication style and style sheet are shared by the whole
 * process. Order matters within a scene: files on disk first, then the container and project, then
 * the window and the controllers attached to it, then event processing, and the grab last. Without
 * the variable the scenes still run and check what they assert, but nothing is saved.
 */
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/asset_layers_dock.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/theme/application_stylesheet.hpp"
#include "ui/workers/worker_set.hpp"
#include "ui/workspace/asset_layers.hpp"
#include "ui/workspace/scan_controller.hpp"
#include "ui/workspace/workspace_surfaces.hpp"
#include "test_media.hpp"

#include <QTreeWidget>

namespace tsvo::ui {
namespace {

// Saves pictures of the window at its initial size for a person to look at:
// main-window.png with the module workspace and main-window-dashboard.png
// as the window starts. Run under a display (xvfb-run) with
// TSVO_SCREENSHOT_DIR set and --gtest_also_run_disabled_tests.
TEST(MainWindowScreenshot, DISABLED_SavesTheWindowAtItsInitialSize)
{
    const char* target = std::getenv("TSVO_SCREENSHOT_DIR");
    tsvo::testing::TempDir dir;
    ApplicationContainer container(dir / "data");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    MainWindow window(container);
    window.show();
    // Showing a window leaves layout and paint events in the queue; running them here lets the
    // page settle before it is grabbed. The page switch below needs the same.
    QApplication::processEvents();
    const QPixmap dashboard = window.grab();
    window.show_page(QStringLiteral("project"));
    QApplication::processEvents();
    const QPixmap workspace = window.grab();
    // A grabbed pixmap counts device pixels, so it is divided by the ratio to compare logical
    // sizes: at ratio 2, 2952 x 1932 becomes 1476 x 966.
    EXPECT_EQ(workspace.size() / workspace.devicePixelRatio(), QSize(1476, 966));

    if (target != nullptr) {
        // Saving a pixmap does not create folders, so the target is made first, with any missing
        // parents; an existing one is fine.
        QDir().mkpath(QString::fromLocal8Bit(target));
        const QDir out(QString::fromLocal8Bit(target));
        EXPECT_TRUE(workspace.save(out.filePath(QStringLiteral("main-window.png"))));
        EXPECT_TRUE(dashboard.save(out.filePath(QStringLiteral("main-window-dashboard.png"))));
    }
}

// workspace-scanned-project.png: the module workspace with a scanned
// project, its asset layers open (one file missing) and a picture in the
// preview, styled as the program styles it.
TEST(MainWindowScreenshot, DISABLED_ScannedProjectWorkspace)
{
    const char* target = std::getenv("TSVO_SCREENSHOT_DIR");
    tsvo::testing::TempDir dir;
    const auto root = dir / "Night Shoot";
    for (const char* name : {"A001/A001_C001.mov", "A001/A001_C002.mov", "Sound/Day01/scene12_take3.wav",
                             "Sound/Day01/scene12_take4.wav", "Editorial/cut_v3.edl", "notes.txt"}) {
        tsvo::testing::write_file(root / name, "take");
    }
    std::filesystem::create_directories(root / "Stills");
    // Unlike the text files above this one holds real pixels, so the preview has something to
    // draw. The folder has to exist before the save.
    ASSERT_TRUE(tsvo::testing::split_image(640, 360, QColor("#23415a"), QColor("#c9a15b"))
                    .save(QString::fromStdString((root / "Stills" / "frame_0001.png").string())));
    ApplicationContainer container(dir / "data");
    const Project project = container.create_project(root, "Night Shoot");
    container.scanner->scan(project);
    // The file must be known from the first scan before it goes; removed earlier, it would never
    // have been recorded and could not show as missing.
    std::filesystem::remove(root / "A001" / "A001_C002.mov");
    container.scanner->scan(project);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(application_stylesheet());
    {
        // The inner scope destroys the controllers, then the window they were given, before the
        // style sheet is reset below.
        MainWindow window(container);
        WorkspaceSurfaces surfaces(container, window);
        AssetLayers layers(container, window);
        window.show();
        window.show_page(QStringLiteral("project"));
        window.set_project(project);
        surfaces.refresh_metrics();
        layers.refresh_assets();
        // The waits keep the event loop running while both loads are pending; grabbing earlier
        // would show a half-filled window.
        while (layers.loading() || surfaces.metrics_pending()) {
            QTest::qWait(10);
        }
        window.asset_layers()->set_expanded(true);
        QTreeWidget* tree = window.asset_layers()->tree();
        // Groups are the top-level rows and files their children, so two levels are enough to find
        // the still.
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) {
                QTreeWidgetItem* item = tree->topLevelItem(g)->child(i);
                if (item->data(0, ASSET_NAME_ROLE).toString() == "frame_0001.png") {
                    tree->setCurrentItem(item);
                    layers.preview_item(item);
                }
            }
        }
        // Handling one event can post another, so several rounds run before the grab.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
        const QPixmap shot = window.grab();
        if (target != nullptr) {
            QDir().mkpath(QString::fromLocal8Bit(target));
            EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(target)).filePath("workspace-scanned-project.png")));
        }
    }
    qApp->setStyleSheet(QString());
}

// workspace-scanning.png: the window while a scan runs (held paused so the
// picture is taken mid-scan), with the health monitor's turning arc and the
// preview's scan status.
TEST(MainWindowScreenshot, DISABLED_ScanFeedbackMidScan)
{
    const char* target = std::getenv("TSVO_SCREENSHOT_DIR");
    tsvo::testing::TempDir dir;
    const auto root = dir / "Harbour Night";
    // Counting from 1000 keeps every number four digits long: i = 7 gives A001_C1007.mov.
    for (int i = 0; i < 300; ++i) {
        tsvo::testing::write_file(root / "A001" / ("A001_C" + std::to_string(1000 + i) + ".mov"), "take");
    }
    ApplicationContainer container(dir / "data");
    const Project project = container.create_project(root, "Harbour Night");
    container.scanner->scan(project);
    // Written after the first scan, so the scan started from the window meets 300 files it has not
    // recorded yet.
    for (int i = 0; i < 300; ++i) {
        tsvo::testing::write_file(root / "A002" / ("A002_C" + std::to_string(1000 + i) + ".mov"), "take");
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(application_stylesheet());
    {
        MainWindow window(container);
        WorkerSet workers;
        ScanController scans(container, window, workers);
        WorkspaceSurfaces surfaces(container, window);
        window.show();
        window.show_page(QStringLiteral("project"));
        window.set_project(project);
        surfaces.refresh_metrics();
        window.run_operation(WindowOperation::scan);
        workers.toggle_pause(WorkerSlot::scan);
        // The paused scan holds its slot while the event loop keeps turning, which lets the arc
        // and the status text be drawn.
        QTest::qWait(900);
        const QPixmap shot = window.grab();
        if (target != nullptr) {
            QDir().mkpath(QString::fromLocal8Bit(target));
            EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(target)).filePath("workspace-scanning.png")));
        }
        workers.cancel_slot(WorkerSlot::scan);
        // The scan has to leave its slot before the scope ends and its controller, workers and
        // window are destroyed. The wait returns as soon as the slot is free, after 20 seconds at
        // the latest.
        QTest::qWaitFor([&] { return !workers.slot_busy(WorkerSlot::scan); }, 20000);
    }
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace tsvo::ui

