/*
 * Pins down the project health display from its numbers to its geometry. HealthMonitor holds a
 * MonitorState that its setters and tick() change, health_figures() derives percentages, colour
 * and label from that state, and monitor_texts() turns it into the words shown. monitor_layout()
 * works from the widget size alone. Most tests build a state by hand with the helpers below, while
 * the HealthMonitor tests go through the setters and watch the changed signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/preview/health_figures.hpp"
#include "ui/preview/health_monitor.hpp"
#include "ui/preview/health_monitor_layout.hpp"

namespace tsvo::ui {
namespace {

Project film()
{
    return Project{.project_id = "p-1", .name = "Night Harbour", .root = "/films/night-harbour"};
}

// Leaves all other fields at their defaults, so there is no health report and the databases count
// as fully healthy. Tests can then vary availability and the change penalty alone.
MonitorState open_state(std::int64_t assets, std::int64_t missing, std::int64_t changed = 0)
{
    MonitorState state;
    state.project = film();
    state.metrics.assets = assets;
    state.metrics.missing = missing;
    state.changed = changed;
    return state;
}

HealthReport report(std::initializer_list<std::pair<QString, QString>> results, std::int64_t changed = 0)
{
    HealthReport result;
    for (const auto& [name, status] : results) {
        result.database_results.insert_or_assign(name, status);
    }
    result.changed_assets = changed;
    return result;
}

TEST(HealthFigures, WorkedExampleIsStable)
{
    const HealthFigures figures = health_figures(open_state(100, 10, 3));
    EXPECT_EQ(figures.availability, 90);
    EXPECT_EQ(figures.database_share, 100);
    // Availability weighs 0.72 and the database share 0.28: 90 × 0.72 = 64.8, plus 28 is 92.8,
    // rounded to 93. Each changed asset then takes off 2, so 3 changes give 87.
    EXPECT_EQ(figures.health, 87); // round(64.8 + 28) - 6
    EXPECT_EQ(figures.colour, "#32DCC5");
    EXPECT_EQ(figures.label, "STABLE");
    EXPECT_EQ(figures.databases, "7 / 7");
}

TEST(HealthFigures, BoundariesPickColourAndLabel)
{
    struct Case {
        std::int64_t missing; // of 100 assets
        int health;
        const char* colour;
        const char* label;
    };
    // The rows sit in pairs on either side of the limits 90, 70 and 45. With 14 missing, 86 × 0.72
    // + 28 = 89.92 rounds to 90 and is still healthy; with 15, 89.2 rounds to 89 and is only
    // stable. The label therefore follows the rounded figure.
    const Case cases[] = {
        {0, 100, "#4DE18A", "HEALTHY"},  {14, 90, "#4DE18A", "HEALTHY"}, {15, 89, "#32DCC5", "STABLE"},
        {42, 70, "#32DCC5", "STABLE"},   {43, 69, "#D3A75A", "ATTENTION"}, {77, 45, "#D3A75A", "ATTENTION"},
        {78, 44, "#D96570", "AT RISK"},  {100, 28, "#D96570", "AT RISK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        const HealthFigures figures = health_figures(open_state(100, c.missing));
        EXPECT_EQ(figures.health, c.health);
        EXPECT_EQ(figures.colour, c.colour);
        EXPECT_EQ(figures.label, c.label);
    }
}

// Ordinary rounding away from zero would give 99 and 1 for the first two figures. The third, 99.5,
// goes up to 100 because 100 is the even neighbour.
TEST(HealthFigures, HalvesRoundToEven)
{
    MonitorState state = open_state(200, 3); // availability 98.5
    state.classified = 1;                   // intelligence 0.5
    const HealthFigures figures = health_figures(state);
    EXPECT_EQ(figures.availability, 98);
    EXPECT_EQ(figures.intelligence, 0);
    EXPECT_EQ(health_figures(open_state(200, 1)).availability, 100); // 99.5
}

TEST(HealthFigures, NoProjectAndNoAssets)
{
    const HealthFigures offline = health_figures(MonitorState{});
    EXPECT_EQ(offline.availability, 0);
    EXPECT_EQ(offline.health, 0);
    EXPECT_EQ(offline.index_status, 0);
    EXPECT_EQ(offline.colour, "#596063");
    EXPECT_EQ(offline.label, "OFFLINE");
    EXPECT_EQ(offline.databases, "0 / 7");

    // With no assets there is nothing to divide by: availability is then 100 and intelligence 0,
    // even though five are marked as classified. The 30 changes would cost 60 points without the
    // limit.
    MonitorState empty = open_state(0, 0, 30);
    empty.classified = 5;
    const HealthFigures figures = health_figures(empty);
    EXPECT_EQ(figures.availability, 100);
    EXPECT_EQ(figures.intelligence, 0);
    EXPECT_EQ(figures.health, 75); // the change penalty stops at 25
    EXPECT_EQ(figures.index_status, 0);

    empty.metrics.last_scan_at = QStringLiteral("2024-05-01T10:20:30.123Z");
    // The index status depends on a recorded scan time, not on the number of assets, which is
    // still zero.
    EXPECT_EQ(health_figures(empty).index_status, 100);
}

TEST(HealthFigures, IntelligenceIsCappedAndMissingCannotGoNegative)
{
    // 25 missing out of 10 would be -150 percent and 40 classified out of 10 would be 400, so both
    // results must be held within 0 to 100.
    MonitorState state = open_state(10, 25);
    state.classified = 40;
    const HealthFigures figures = health_figures(state);
    EXPECT_EQ(figures.intelligence, 100);
    EXPECT_EQ(figures.availability, 0);
}

TEST(HealthMonitor, DatabaseShareCountsAllHealthyOnlyBeforeAReport)
{
    HealthMonitor monitor;
    monitor.set_project(film());
    EXPECT_EQ(health_figures(monitor.state()).databases, "7 / 7");
    EXPECT_EQ(health_figures(monitor.state()).database_share, 100);

    // Seven names, matching the total assumed before a report arrives. Once there is a report, the
    // total is the number of its results.
    const char* names[] = {"project", "history", "serial", "recovery", "settings", "logs", "asset"};
    HealthReport failed;
    for (const char* name : names) {
        failed.database_results.insert_or_assign(name, "integrity check failed");
    }
    monitor.set_health_report(failed);
    HealthFigures figures = health_figures(monitor.state());
    EXPECT_EQ(figures.database_share, 0);
    EXPECT_EQ(figures.databases, "0 / 7");
    EXPECT_EQ(figures.health, 72); // availability 100 × 0.72 only

    // The status is compared without regard to case, so OK and ok both count and locked does not:
    // 2 of 3 is 66.7, shown as 67.
    monitor.set_health_report(report({{"project", "OK"}, {"history", "ok"}, {"serial", "locked"}}, 4));
    figures = health_figures(monitor.state());
    EXPECT_EQ(figures.databases, "2 / 3");
    EXPECT_EQ(figures.database_share, 67);
    EXPECT_EQ(monitor.state().changed, 4);

    monitor.set_health_report(HealthReport{});
    // An empty report is not the same as no report: nothing is healthy, and the total is kept at
    // one or more so the share can be divided.
    EXPECT_EQ(health_figures(monitor.state()).databases, "0 / 1");

    // A new project starts again without a report.
    monitor.set_project(film());
    EXPECT_EQ(health_figures(monitor.state()).databases, "7 / 7");
}

TEST(HealthMonitor, SettersNormaliseAndSignal)
{
    HealthMonitor monitor;
    QSignalSpy changed(&monitor, &HealthMonitor::changed);

    // Names and states are stored in capitals, and progress is held within 0 to 1, so 1.7 becomes
    // 1.0 and -0.2 becomes 0.0.
    monitor.set_process("Scan", "scanning", "Walking folders", 1.7, true);
    EXPECT_EQ(monitor.state().process_name, "SCAN");
    EXPECT_EQ(monitor.state().process_state, "SCANNING");
    EXPECT_EQ(monitor.state().progress, 1.0);
    monitor.set_process("Clone", "copying", "", -0.2);
    EXPECT_EQ(monitor.state().progress, 0.0);
    EXPECT_FALSE(monitor.state().active);
    monitor.set_intelligence_count(-3);
    EXPECT_EQ(monitor.state().classified, 0);
    // One signal for each of the three setter calls above.
    EXPECT_EQ(changed.count(), 3);

    monitor.set_project(std::nullopt);
    EXPECT_EQ(monitor.state().process_name, "NO PROJECT");
    EXPECT_EQ(monitor.state().process_state, "OFFLINE");
    EXPECT_EQ(monitor.state().progress, 0.0);
    // Metrics set before a project is chosen must not carry over; set_project clears them and puts
    // its own process texts in place.
    monitor.set_metrics(ProjectMetrics{.assets = 5});
    monitor.set_project(film());
    EXPECT_EQ(monitor.state().metrics, ProjectMetrics{});
    EXPECT_EQ(monitor.state().process_name, "PROJECT VEXO");
    EXPECT_EQ(monitor.state().process_detail, "Portable project intelligence is online");
    EXPECT_EQ(monitor.state().progress, 1.0);
}

TEST(HealthMonitor, AnimationTurnsOnlyWhileActive)
{
    HealthMonitor monitor;
    QSignalSpy changed(&monitor, &HealthMonitor::changed);
    monitor.tick();
    EXPECT_EQ(monitor.state().phase, 0.0);
    EXPECT_EQ(changed.count(), 0);

    monitor.set_process("Scan", "Scanning", "", std::nullopt, true);
    for (int i = 0; i < 91; ++i) {
        monitor.tick();
    }
    EXPECT_DOUBLE_EQ(monitor.state().phase, 4.0); // 364 wraps to 4
    // One signal comes from set_process and 91 from the ticks, at 4 degrees each. The idle tick at
    // the start sent none.
    EXPECT_EQ(changed.count(), 92);
}

TEST(MonitorTexts, CentreFollowsProjectProcessAndProgress)
{
    MonitorState state;
    // Zero progress without a project must show the dash, not 0%.
    state.progress = 0.0;
    MonitorTexts texts = monitor_texts(state, false);
    EXPECT_EQ(texts.centre, QString::fromUtf8("\u2014"));
    EXPECT_EQ(texts.pill, "OFFLINE");
    EXPECT_EQ(texts.title, QString::fromUtf8("PROJECT HEALTH  \u2022  OFFLINE"));

    state = open_state(100, 10, 3);
    state.process_state = "SCANNING";
    // An active process without a progress value shows its state in the centre; once there is a
    // value, the percentage takes over.
    state.progress.reset();
    state.active = true;
    texts = monitor_texts(state, false);
    EXPECT_EQ(texts.centre, "SCANNING");
    EXPECT_EQ(texts.pill, "SCANNING");
    EXPECT_EQ(texts.caption, "ACTIVE PROCESS");
    EXPECT_EQ(texts.title, QString::fromUtf8("PROJECT HEALTH  \u2022  NIGHT HARBOUR"));

    state.progress = 0.425;
    // 42.5 percent prints as 42, not 43.
    EXPECT_EQ(monitor_texts(state, false).centre, "42%");

    state.active = false;
    state.progress.reset();
    texts = monitor_texts(state, true);
    EXPECT_EQ(texts.centre, "87%");
    EXPECT_EQ(texts.pill, "STABLE");
    EXPECT_EQ(texts.caption, "PROJECT HEALTH");
    EXPECT_EQ(monitor_texts(state, false).caption, "OVERALL PROJECT HEALTH");
    // Once the process is inactive, a progress of zero counts like none, and the centre keeps
    // showing the health.
    state.progress = 0.0;
    EXPECT_EQ(monitor_texts(state, false).centre, "87%");
}

TEST(MonitorTexts, CardsChipsAndBottomCards)
{
    MonitorState state = open_state(12345, 45, 2);
    state.metrics.folders = 1200;
    state.classified = 9876;
    state.metrics.last_scan_at = QStringLiteral("2024-05-01T10:20:30.123Z");
    state.process_name = "SCAN";
    state.process_state = "COMPLETE";
    state.process_detail = "Indexed 12,345 files\nSkipped 3";

    const MonitorTexts texts = monitor_texts(state, false);
    EXPECT_EQ(texts.checks[0].value, "100%"); // 99.6 rounds up
    EXPECT_EQ(texts.checks[1].value, "100%");
    // 9,876 of 12,345 classified is exactly 80 percent.
    EXPECT_EQ(texts.checks[2].value, "80%");
    EXPECT_EQ(texts.verification[1].value, "45");
    EXPECT_EQ(texts.verification[2].value, "2");
    EXPECT_EQ(texts.chips[0], "12,345 assets");
    EXPECT_EQ(texts.chips[1], "9,876 classified");
    EXPECT_EQ(texts.chips[2], "1,200 folders");
    // The line break in the detail becomes a bullet so that the text fits on one line.
    EXPECT_EQ(texts.bottom[1].value, QString::fromUtf8("Indexed 12,345 files  \u2022  Skipped 3"));
    EXPECT_EQ(texts.bottom[1].note, "READY");
    // The scan time loses its T, fraction and Z.
    EXPECT_EQ(texts.bottom[2].value, "2024-05-01 10:20:30");
    EXPECT_EQ(texts.bottom[2].note, "12,345 ASSETS");

    const MonitorTexts compact = monitor_texts(state, true);
    // The compact form shows the process name and state in its first bottom card, where the full
    // form above gives READY in its second.
    EXPECT_EQ(compact.bottom[0].heading, "SCAN");
    EXPECT_EQ(compact.bottom[0].note, "COMPLETE");

    state.metrics.last_scan_at.reset();
    EXPECT_EQ(monitor_texts(state, false).bottom[2].value, "Not scanned");
}

TEST(MonitorLayout, CompactBelow410Pixels)
{
    // 409 and 410 lie on either side of the switch, which depends on the height; the width stays
    // the same.
    const MonitorLayout compact = monitor_layout(QSizeF(800, 409));
    EXPECT_TRUE(compact.compact);
    EXPECT_DOUBLE_EQ(compact.margin, 14.4); // 0.018 × 800 beats 10
    EXPECT_EQ(compact.strip.top(), 7);
    EXPECT_EQ(compact.card_step, 31);
    EXPECT_EQ(compact.bottom[0].top(), 379); // 30 above the bottom
    EXPECT_EQ(compact.bottom[0].height(), 23);
    EXPECT_DOUBLE_EQ(compact.bottom[0].width(), 800 - 2 * 14.4);

    const MonitorLayout full = monitor_layout(QSizeF(800, 410));
    EXPECT_FALSE(full.compact);
    // 0.018 × 800 is only 14.4 here, so the margin stays at 18.
    EXPECT_EQ(full.margin, 18);
    EXPECT_EQ(full.strip.top(), 18);
    EXPECT_EQ(full.card_step, 43);
    // Three cards a third of the inner width less 16, 8 apart, 91 above the bottom.
    EXPECT_DOUBLE_EQ(full.bottom[0].width(), (800 - 36 - 16) / 3.0);
    EXPECT_DOUBLE_EQ(full.bottom[1].left() - full.bottom[0].right(), 8);
    EXPECT_EQ(full.bottom[2].top(), 410 - 91);
    // Ring: 0.52 W across, radius limited by the band.
    EXPECT_DOUBLE_EQ(full.ring_centre.x(), 416);
    EXPECT_GE(full.radius, 58);
    EXPECT_GE(full.centre_point_size, 18);
    EXPECT_LE(full.centre_point_size, 32);
}

} // namespace
} // namespace tsvo::ui
