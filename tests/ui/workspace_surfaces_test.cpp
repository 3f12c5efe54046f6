#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "application/application_container.hpp"
#include "support/temp_dir.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/panels/project_notes_widget.hpp"
#include "ui/workspace/workspace_surfaces.hpp"

namespace tsvo::ui {
namespace {

TEST(WorkspaceSurfacesTest, AvailabilityRoundsHalvesToEven)
{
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
    WorkspaceSurfaces surfaces(container, window);

    window.set_project(project);
    surfaces.refresh_metrics();
    EXPECT_EQ(window.title_bar()->metric_value(0)->text(), "0");
    EXPECT_EQ(window.title_bar()->metric_value(3)->text(), "100%");

    Q_EMIT window.notes_widget()->noteSaved(QStringLiteral("Reel 2 missing"));
    QElapsedTimer waited;
    waited.start();
    while (container.projects->note(project).isEmpty() && waited.elapsed() < 10000) {
        QTest::qWait(20);
    }
    EXPECT_EQ(container.projects->note(project), "Reel 2 missing");
}

} // namespace
} // namespace tsvo::ui
