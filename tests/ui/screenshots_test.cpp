/*
 * Feeds the preview and health widgets made-up content and writes the result as PNG files. The
 * first test steps through still assets and monitor scenes, and each picture goes through save(),
 * which has the widget paint itself. The second plays a generated clip and captures the windows
 * from the screen. Both take their picture material from sample_frame() and set the Fusion style
 * and the application sheet before any widget is built. The assertions cover only that inputs and
 * pictures could be produced, not how they look.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsVideoItem>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

#include "support/temp_dir.hpp"
#include "test_media.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/preview/asset_preview_widget.hpp"
#include "ui/preview/preview_transport.hpp"
#include "ui/preview/video_surface.hpp"
#include "ui/theme/application_stylesheet.hpp"

// Pictures of the preview and the health monitor for a person to look at.
// Disabled by default; scripts/screenshots runs it under Xvfb with
// TSVO_SCREENSHOT_DIR set to the folder that receives the PNGs.
namespace tsvo::ui {
namespace {

using testing::qpath;

// Paints a sunset skyline from back to front: sky, sun, ground, then buildings. The order matters,
// as each step covers what lies beneath it.
QImage sample_frame()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 720);
    sky.setColorAt(0, QColor(22, 38, 64));
    sky.setColorAt(0.6, QColor(214, 120, 72));
    sky.setColorAt(1, QColor(30, 24, 28));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 214, 150));
    // The disc ends at y = 400 + 70 = 470, exactly where the ground begins.
    painter.drawEllipse(QPointF(880, 400), 70, 70);
    painter.setBrush(QColor(12, 16, 22));
    painter.drawRect(0, 470, 1280, 250);
    for (int i = 0; i < 12; ++i) {
        // Top and height change together, so every block ends at y = 480, 10 px below the ground's
        // upper edge, and none floats. For i = 3 the top is 290 and the height 190; for i = 4 they
        // are back to 380 and 100.
        painter.drawRect(60 + i * 100, 380 - (i % 4) * 30, 60, 100 + (i % 4) * 30);
    }
    return image;
}

// Shows the widget, gives loading and layout 600 ms with events running, and writes what it
// paints. A failed ASSERT here leaves only this function, so the calling test goes on to its next
// picture.
void save(QWidget& widget, const QString& folder, const QString& name)
{
    widget.show();
    QTest::qWait(600);
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(folder).filePath(name))) << name.toStdString();
}

// GoogleTest skips names that begin with DISABLED_ unless it is started with
// --gtest_also_run_disabled_tests.
TEST(Screenshots, DISABLED_PreviewAndMonitor)
{
    // The fallback applies only when the variable is not set. One that is set but empty stays
    // empty, and mkpath then fails the test.
    const QString folder = qEnvironmentVariable("TSVO_SCREENSHOT_DIR", QStringLiteral("/tmp/tsvo-screenshots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(application_stylesheet());

    // Must outlive the preview below, which is given paths into this folder.
    testing::TempDir dir;
    const QString image = qpath(dir / "A001C004_sunset.png");
    ASSERT_TRUE(sample_frame().save(image));
    const QString pdf = qpath(dir / "call_sheet_day_12.pdf");
    ASSERT_TRUE(testing::write_pdf(pdf, 3, QStringLiteral("CALL SHEET  \u2022  DAY 12")));
    const QString text = qpath(dir / "conform.edl");
    QString edl = QStringLiteral("TITLE: NIGHT HARBOUR R3\nFCM: NON-DROP FRAME\n\n");
    // Numbers are padded with zeros to keep the columns aligned. Event 1 becomes "001  A001C002 V
    // C        01:00:01:00 01:00:03:12 00:01:10:00 00:01:12:12"; the last argument fills both
    // places marked %5.
    for (int event = 1; event <= 60; ++event) {
        edl += QStringLiteral("%1  A001C%2 V     C        01:00:%3:00 01:00:%4:12 00:%5:10:00 00:%5:12:12\n")
                   .arg(event, 3, 10, QLatin1Char('0'))
                   .arg(event % 9 + 1, 3, 10, QLatin1Char('0'))
                   .arg(event % 60, 2, 10, QLatin1Char('0'))
                   .arg((event + 2) % 60, 2, 10, QLatin1Char('0'))
                   .arg(event % 50, 2, 10, QLatin1Char('0'));
    }
    ASSERT_TRUE(testing::write_bytes(text, edl.toUtf8()));

    {
        // One widget serves all four pictures, so each set_asset also has to replace what the
        // asset before it left behind.
        AssetPreviewWidget preview;
        preview.resize(560, 520);
        preview.set_asset(image, "A001C004", "PNG  \u2022  1280 \u00D7 720  \u2022  Camera original");
        // Switched on for the image and not switched back before the later assets are set.
        preview.toggle_histogram();
        save(preview, folder, "preview-image.png");
        preview.set_asset(pdf, "Call Sheet", "PDF  \u2022  3 pages");
        save(preview, folder, "preview-pdf.png");
        preview.set_asset(text, "Conform EDL", "EDL  \u2022  62 lines");
        save(preview, folder, "preview-text.png");
        // An empty path stands for no asset and brings up the placeholder with these two texts.
        preview.set_asset(QString(), "NO ASSET SELECTED", "Run Import & Scan, then choose an asset layer");
        save(preview, folder, "preview-placeholder.png");
    }

    // Nothing is scanned for the monitor: project, metrics and report are filled in by hand, and
    // the root folder is not created here.
    const Project project{.project_id = "p-1", .name = "Night Harbour", .root = "/films/night-harbour"};
    const ProjectMetrics metrics{
        .assets = 12480, .folders = 318, .bytes_total = 0, .missing = 96, .last_scan_at = "2024-05-01T10:20:30.123Z"};
    enum class Scene { offline, verified, cloning, scanning };
    struct Shot {
        const char* name;
        QSize size;
        Scene scene;
    };
    // The verified scene appears at 1100 x 520 and at 720 x 185, which shows the same content with
    // plenty of room and with little.
    const Shot shots[] = {
        {"monitor-full.png", QSize(1100, 520), Scene::verified},
        {"monitor-full-progress.png", QSize(1100, 460), Scene::cloning},
        {"monitor-compact.png", QSize(900, 260), Scene::scanning},
        {"monitor-compact-minimum.png", QSize(720, 185), Scene::verified},
        {"monitor-offline.png", QSize(900, 300), Scene::offline},
    };
    for (const Shot& shot : shots) {
        // A new widget for each shot. The offline scene depends on it, since it shows a monitor
        // that was never given a project.
        ProjectHealthWidget health;
        health.resize(shot.size);
        if (shot.scene != Scene::offline) {
            health.set_project(project);
            health.set_metrics(metrics);
            health.set_intelligence_count(10452);
            HealthReport report;
            // The seven names match the "All seven databases" text of the verified scene, so the
            // list and that text have to change together.
            for (const char* db : {"project", "history", "serial", "recovery", "settings", "logs", "asset"}) {
                report.database_results.insert_or_assign(db, "ok");
            }
            report.changed_assets = 3;
            health.set_health_report(report);
        }
        switch (shot.scene) {
        case Scene::verified:
            health.set_process("Health Vexo", "Verified", "All seven databases passed the integrity check");
            break;
        case Scene::cloning:
            // The fraction agrees with the text beside it: 8.2 of 13.1 GB is about 0.62. The
            // scanning scene passes no fraction, because its total is not known.
            health.set_process("Verified Clone", "Copying", "A001C004_sunset.mov\n8.2 GB of 13.1 GB", 0.62, true);
            break;
        case Scene::scanning:
            health.set_process("Import & Scan", "Scanning", "Walking the project folder\n4,210 files seen",
                               std::nullopt, true);
            break;
        case Scene::offline:
            break;
        }
        save(health, folder, QString::fromLatin1(shot.name));
    }
}

// preview-video-playing.png: a test clip playing at the preview's default
// width with the SAFE guide on, taken from the screen (what X shows, not
// what the widget would paint), and preview-video-fullscreen.png.
TEST(Screenshots, DISABLED_PlayingVideoWithTheSafeGuide)
{
    const QString folder = qEnvironmentVariable("TSVO_SCREENSHOT_DIR", QStringLiteral("/tmp/tsvo-screenshots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(application_stylesheet());

    testing::TempDir dir;
    const QString clip = qpath(dir / "A001C004_sunset.avi");
    // 1280 x 720 and 640 x 360 have the same proportions, so ignoring the aspect ratio distorts
    // nothing.
    const QImage frame = sample_frame().scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_TRUE(testing::write_bytes(clip, testing::mjpeg_avi_bytes(96, 24, [&](int index) {
        // Painting detaches this copy from the shared image data, so frame itself stays unmarked
        // and each picture shows a single dot. The dot moves 4 px per index: x = 120 at index 0
        // and x = 320 at index 50.
        QImage moving = frame;
        QPainter painter(&moving);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 214, 150));
        painter.drawEllipse(QPointF(120 + index * 4, 120), 22, 22);
        return moving;
    })));

    AssetPreviewWidget preview;
    preview.resize(384, 520);
    preview.set_asset(clip, "A001C004", "AVI  \u2022  640 \u00D7 360  \u2022  Camera original");
    preview.show();
    QVideoSink* sink = preview.video_item()->videoSink();
    // Decoding takes its own time, so wait up to 15 seconds for a first valid frame. It has to
    // arrive before playback is toggled, or the picture could catch an empty surface.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink->videoFrame().isValid(); }, 15000)) << "no frame decoded";
    preview.transport()->safe()->setChecked(true);
    preview.toggle_playback();
    // Lets the clip run for a while, so that the capture falls in the middle of playback.
    QTest::qWait(1200);
    // Copies what the screen shows at this window, so the preview has to be visible and not
    // covered by another window.
    const QPixmap playing = preview.screen()->grabWindow(preview.winId());
    EXPECT_TRUE(playing.save(QDir(folder).filePath("preview-video-playing.png")));

    preview.toggle_fullscreen();
    QTest::qWait(900);
    // In fullscreen the surface's own window and screen are captured, not the preview's, after 900
    // ms for the switch.
    VideoSurface* surface = preview.video_surface();
    const QPixmap full = surface->screen()->grabWindow(surface->winId());
    EXPECT_TRUE(full.save(QDir(folder).filePath("preview-video-fullscreen.png")));
    // Escape goes to the surface, which fills the screen at this point. The third picture then
    // shows whether the video is back in the preview.
    QTest::keyClick(surface, Qt::Key_Escape);
    QTest::qWait(600);
    const QPixmap back = preview.screen()->grabWindow(preview.winId());
    EXPECT_TRUE(back.save(QDir(folder).filePath("preview-video-after-fullscreen.png")));
    // The sheet belongs to the whole application, so it is cleared to keep it from styling tests
    // that run later in the same process.
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace tsvo::ui
