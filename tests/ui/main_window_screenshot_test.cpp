#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/main_window.hpp"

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
    QApplication::processEvents();
    const QPixmap dashboard = window.grab();
    window.show_page(QStringLiteral("project"));
    QApplication::processEvents();
    const QPixmap workspace = window.grab();
    EXPECT_EQ(workspace.size() / workspace.devicePixelRatio(), QSize(1476, 966));

    if (target != nullptr) {
        QDir().mkpath(QString::fromLocal8Bit(target));
        const QDir out(QString::fromLocal8Bit(target));
        EXPECT_TRUE(workspace.save(out.filePath(QStringLiteral("main-window.png"))));
        EXPECT_TRUE(dashboard.save(out.filePath(QStringLiteral("main-window-dashboard.png"))));
    }
}

} // namespace
} // namespace tsvo::ui

