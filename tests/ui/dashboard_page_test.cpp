/*
 * Drives the dashboard through a real main window and an application container whose data lies in
 * a temporary folder. The page is taken from no project, to a new project, to a scanned one, and
 * its labels are read after each step. Refreshing goes on after the call returns, so every step
 * waits in settle() before reading.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/pages/dashboard/dashboard_page.hpp"

namespace tsvo::ui {
namespace {

// Runs the event loop until the page stops refreshing, for at most 20 seconds, and returns false
// if it is still busy. A page that has not begun a refresh counts as settled, so start one first.
bool settle(const DashboardPage& page)
{
    QElapsedTimer waited;
    waited.start();
    while (page.refreshing() && waited.elapsed() < 20000) {
        QTest::qWait(10);
    }
    return !page.refreshing();
}

TEST(DashboardPageTest, ShowsTheOpenProjectItsLastScanAndTheRecentProjects)
{
    tsvo::testing::TempDir dir;
    // The only file in the project, and so the single asset the scan must count later.
    tsvo::testing::write_file(dir / "Shoot" / "A001" / "clip.mov", "frames");
    ApplicationContainer container{dir / "data"};
    MainWindow window(container);
    auto* page = dynamic_cast<DashboardPage*>(window.dashboard());
    ASSERT_NE(page, nullptr);
    int creates = 0;
    int opens = 0;
    std::vector<std::filesystem::path> opened_folders;
    window.set_operation(WindowOperation::create_project, [&] { ++creates; });
    window.set_operation(WindowOperation::open_project, [&] { ++opens; });
    window.set_folder_opener([&](const std::filesystem::path& folder) { opened_folders.push_back(folder); });

    page->refresh();
    ASSERT_TRUE(settle(*page));
    EXPECT_EQ(page->project_title()->text(), "No project open");
    for (int i = 0; i < DashboardPage::METRIC_COUNT; ++i) {
        EXPECT_EQ(page->metric_value(i)->text(), "\u2014");
    }
    EXPECT_EQ(page->recent_projects()->rowCount(), 0);
    page->create_button()->click();
    page->open_button()->click();
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(opens, 1);

    const Project project = container.create_project(dir / "Shoot", "Night Shoot");
    // No refresh() call follows, so this also checks that setting the project updates the page by
    // itself.
    window.set_project(project);
    ASSERT_TRUE(settle(*page));
    EXPECT_EQ(page->project_title()->text(), "Night Shoot");
    EXPECT_EQ(page->metric_value(4)->text(), "NEVER");

    container.scanner->scan(project);
    // The scan was run on the container directly, so the page is told to read the new figures.
    page->refresh();
    ASSERT_TRUE(settle(*page));
    EXPECT_EQ(page->metric_value(0)->text(), "1");
    EXPECT_EQ(page->metric_value(3)->text(), "100%");
    EXPECT_TRUE(page->metric_value(4)->text().endsWith(" UTC")) << page->metric_value(4)->text().toStdString();
    EXPECT_TRUE(page->last_scan_detail()->text().startsWith("Last scan COMPLETED  \u2022  Indexed 1 assets"))
        << page->last_scan_detail()->text().toStdString();

    ASSERT_EQ(page->recent_projects()->rowCount(), 1);
    EXPECT_EQ(page->recent_projects()->item(0, 0)->text(), "Night Shoot");
    Q_EMIT page->recent_projects()->cellDoubleClicked(0, 0);
    ASSERT_EQ(opened_folders.size(), 1u);
    EXPECT_EQ(opened_folders[0], project.root);
}

TEST(DashboardPageTest, ShortTimesKeepTheDateAndMinute)
{
    // Seconds are cut off, not rounded: 16:35:34.607 stays 16:35. Text that is not a time comes
    // back unchanged.
    EXPECT_EQ(short_utc_time("2026-12-15T16:35:34.607Z"), "2026-12-15 16:35 UTC");
    EXPECT_EQ(short_utc_time("yesterday"), "yesterday");
}

} // namespace
} // namespace tsvo::ui
