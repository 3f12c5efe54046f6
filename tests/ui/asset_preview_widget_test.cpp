/*
 * Loads images, text, audio, video and PDF files, written to a temporary folder, into one preview
 * widget and checks what it then shows. Each test gets a new widget of 560 × 520, and the expected
 * rectangles follow from that size: a transport bar 38 px high at the bottom and 482 px above it
 * for video. set_asset() drives nearly everything, and each call has to clear what the one before
 * it left. Results are read through accessors where a state is enough and from grabbed pixels
 * where the painting itself matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <QAudioOutput>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsVideoItem>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

#include "core/text.hpp"
#include "support/temp_dir.hpp"
#include "test_media.hpp"
#include "ui/preview/asset_preview_widget.hpp"
#include "ui/preview/preview_transport.hpp"
#include "ui/preview/preview_geometry.hpp"
#include "ui/preview/safe_frame_guide.hpp"
#include "ui/preview/video_surface.hpp"
#include "ui/theme/application_stylesheet.hpp"

namespace tsvo::ui {
namespace {

using testing::qpath;

class AssetPreviewWidgetTest : public ::testing::Test {
protected:
    // The expected positions are worked out for this size, such as the transport at y = 520 - 38,
    // so a change here moves them all.
    AssetPreviewWidgetTest() { preview.resize(560, 520); }

    QString file(const char* name) const { return qpath(dir / name); }

    QString image_file(const char* name, const QImage& image)
    {
        const QString path = file(name);
        // QImage picks the format from the file's suffix. EXPECT is used because ASSERT returns
        // without a value and does not compile in a function that returns one.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // A short Motion-JPEG clip of one flat colour, 160 × 90.
    QString clip_file(const char* name, const QColor& colour, int frames = 12)
    {
        const QString path = file(name);
        EXPECT_TRUE(testing::write_bytes(path, testing::mjpeg_avi_bytes(frames, 24, [&](int) {
            QImage image(160, 90, QImage::Format_RGB32);
            image.fill(colour);
            return image;
        })));
        return path;
    }

    // Members are destroyed in reverse order, so the preview goes first and lets go of its files
    // before the folder object is destroyed. Keep dir above preview.
    testing::TempDir dir;
    AssetPreviewWidget preview;
};

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// `over` seen through the safe-frame guide's translucent line.
QColor under_guide(const QColor& over)
{
    const QColor guide = SafeFrameGuide::COLOUR;
    const double alpha = guide.alphaF();
    // Ordinary alpha blending per channel, rounded to the nearest integer: at an alpha of 0.5, a
    // line value of 200 over 100 gives 150.
    auto mix = [alpha](int line, int below) { return static_cast<int>(std::lround(line * alpha + below * (1 - alpha))); };
    return {mix(guide.red(), over.red()), mix(guide.green(), over.green()), mix(guide.blue(), over.blue())};
}

TEST_F(AssetPreviewWidgetTest, StartsWithThePlaceholderAndItsTexts)
{
    EXPECT_EQ(preview.objectName(), "AssetPreview");
    EXPECT_EQ(preview.minimumSize(), QSize(360, 260));
    EXPECT_EQ(preview.sizeHint(), QSize(560, 520));
    EXPECT_EQ(preview.focusPolicy(), Qt::StrongFocus);
    // Placeholder and overlay are separate states. At the start both show, a loaded image drops
    // the placeholder but keeps the overlay, and text, video and PDF show neither.
    EXPECT_TRUE(preview.shows_placeholder());
    EXPECT_TRUE(preview.shows_overlay());
    EXPECT_EQ(preview.asset_name(), "NO ASSET SELECTED");
    EXPECT_EQ(preview.asset_detail(), "Run Import & Scan, then choose an asset layer");
    EXPECT_FLOAT_EQ(preview.audio_output()->volume(), 0.8F);
    EXPECT_EQ(preview.transport()->time()->text(), "00:00 / 00:00");
    EXPECT_TRUE(preview.fit_to_view());
    EXPECT_FALSE(preview.histogram_visible());
    EXPECT_EQ(preview.monitor_state().process_name, "PROJECT READY");
    EXPECT_EQ(preview.monitor_state().process_state, "CONNECTED");
    EXPECT_EQ(preview.monitor_state().progress, 1.0);
}

TEST_F(AssetPreviewWidgetTest, ImageZoomStopsAtEightAndFitResets)
{
    preview.zoom_image(2.0); // nothing loaded: no effect
    EXPECT_TRUE(preview.fit_to_view());
    EXPECT_EQ(preview.zoom(), 1.0);

    const QImage image = testing::split_image(64, 32, QColor(200, 40, 40), QColor(40, 40, 200));
    preview.set_asset(image_file("plate.png", image), "Plate", "PNG");
    ASSERT_TRUE(preview.has_image());
    EXPECT_FALSE(preview.shows_placeholder());
    EXPECT_TRUE(preview.shows_overlay());

    // Zoom multiplies from 1.0: nine steps of 1.25 give about 7.45 and the tenth would give 9.31,
    // so the limit of 8 holds from there on. Going down by 0.8, the twentieth step would reach
    // 0.09 and stops at 0.1.
    for (int i = 0; i < 20; ++i) {
        preview.zoom_image(1.25);
    }
    EXPECT_DOUBLE_EQ(preview.zoom(), 8.0);
    EXPECT_FALSE(preview.fit_to_view());
    for (int i = 0; i < 30; ++i) {
        preview.zoom_image(0.8);
    }
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.1);
    preview.set_fit_to_view(true);
    EXPECT_TRUE(preview.fit_to_view());
    EXPECT_EQ(preview.zoom(), 1.0);

    // A new asset starts at zoom 1 again.
    preview.zoom_image(1.25);
    preview.set_asset(image_file("again.png", image), "Again", "");
    EXPECT_EQ(preview.zoom(), 1.0);
}

TEST_F(AssetPreviewWidgetTest, ImageIsPaintedFittedWithItsHistogram)
{
    const QImage image = testing::split_image(320, 180, Qt::black, Qt::white);
    preview.set_asset(image_file("split.tif", image), "Split", "TIFF");
    ASSERT_TRUE(preview.has_image());
    // The first and last bins belong to the black and the white half. Together they hold 3,600
    // counts for 320 × 180 = 57,600 pixels, so one pixel in sixteen is counted.
    EXPECT_EQ(preview.histogram()[0], 1800);
    EXPECT_EQ(preview.histogram()[31], 1800);

    const QImage shot = preview.grab().toImage();
    // Fitted into (24, 24, 512, 462): the left half is black, the right white.
    EXPECT_EQ(QColor(shot.pixel(150, 260)), QColor(Qt::black));
    // The width decides the fit: 512 / 320 = 1.6 is less than 462 / 180. The image is drawn 512 ×
    // 288 from (24, 111), its colours meet at x = 280, and both samples lie well away from that
    // seam.
    EXPECT_EQ(QColor(shot.pixel(400, 260)), QColor(Qt::white));
    // Outside the image: the image background.
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(0x11, 0x13, 0x15));
}

TEST_F(AssetPreviewWidgetTest, ImagesOverTheSizeLimitShowThePlaceholder)
{
    const QString huge = file("huge.tiff");
    ASSERT_TRUE(testing::write_sparse(huge, 70'000'000));
    preview.set_asset(huge, "Huge", "70 MB");
    EXPECT_FALSE(preview.has_image());
    EXPECT_TRUE(preview.shows_placeholder());
    EXPECT_TRUE(preview.shows_overlay());
    // The path is kept although no picture is shown, so the overlay can still tell which asset is
    // selected.
    EXPECT_EQ(preview.asset_path(), huge);

    // Unreadable image bytes leave the placeholder too.
    const QString broken = file("broken.png");
    ASSERT_TRUE(testing::write_bytes(broken, "not a picture"));
    preview.set_asset(broken, "Broken", "");
    EXPECT_TRUE(preview.shows_placeholder());
}

// The first `count` code points of text, counted through UCS-4.
QString first_code_points(const QString& text, qsizetype count)
{
    // Code points outside the basic plane take two UTF-16 units, so QString::left() would count
    // them twice and could cut one in half. uint and char32_t are both 32 bits wide, which the
    // cast relies on, and min() keeps the count within a shorter text.
    const QList<uint> ucs4 = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), std::min(count, ucs4.size()));
}

TEST_F(AssetPreviewWidgetTest, TextStopsAtTheCodePointLimitWithANotice)
{
    const QString notice = QStringLiteral("\n\n[Preview limited to the first 1 MiB]");
    struct Case {
        const char* name;
        QString line;
        qsizetype repeats;
        bool limited;
    };
    // The limit counts code points, not bytes or UTF-16 units. The clappers file has 5 × 200,000 =
    // 1,000,000 code points but 1,800,000 UTF-16 units, and must be shown whole. The exact file
    // repeats a 14-character line as often as fits, so it ends at most 13 characters below the
    // limit.
    const Case cases[] = {
        // A 3 MB log.
        {"take.log", QStringLiteral("frame 000123 rendered in 41 ms ok\n"), 88'000, true},
        // Four UTF-8 bytes and two UTF-16 units per clapper board.
        {"emoji.txt", QString::fromUtf8("\U0001F3AC scene 4 \U0001F3AC take 2\n"), 60'000, true},
        // More UTF-16 units than the limit, but fewer code points.
        {"clappers.srt", QString::fromUtf8("\U0001F3AC\U0001F3AC\U0001F3AC\U0001F3AC\n"), 200'000, false},
        {"exact.csv", QStringLiteral("a,b,c,d,e,f,g\n"), MAX_TEXT_CODE_POINTS / 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString content = c.line.repeated(c.repeats);
        // Checks the table itself: a case whose text falls on the wrong side of the limit would
        // test something else.
        ASSERT_EQ(code_point_count(content) > MAX_TEXT_CODE_POINTS, c.limited);
        const QString path = file(c.name);
        ASSERT_TRUE(testing::write_bytes(path, content.toUtf8()));
        preview.set_asset(path, c.name, "");
        ASSERT_FALSE(preview.text_view()->isHidden());
        const QString shown = preview.text_view()->toPlainText();
        if (c.limited) {
            ASSERT_TRUE(shown.endsWith(notice));
            EXPECT_EQ(shown.left(shown.size() - notice.size()), first_code_points(content, MAX_TEXT_CODE_POINTS));
        } else {
            EXPECT_EQ(shown, content);
        }
        EXPECT_FALSE(preview.shows_overlay());
        EXPECT_EQ(preview.text_view()->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_TRUE(preview.text_view()->isReadOnly());
    }
}

TEST_F(AssetPreviewWidgetTest, AudioShowsTheTransportAndNoVideo)
{
    const QString mp3 = file("score.mp3");
    // The length of 10 is given because the header contains zero bytes, at which a plain C string
    // would end. It is an ID3 tag header with a size of zero, followed by 4,096 zero bytes.
    ASSERT_TRUE(testing::write_bytes(mp3, QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(4096, '\0')));
    const QString wav = file("boom.wav");
    ASSERT_TRUE(testing::write_bytes(wav, testing::wav_bytes()));
    for (const QString& path : {mp3, wav}) {
        SCOPED_TRACE(path.toStdString());
        preview.set_asset(path, "Sound", "Audio");
        EXPECT_FALSE(preview.transport()->isHidden());
        EXPECT_TRUE(preview.video_surface()->isHidden());
        // Sound has no picture of its own, so the placeholder and overlay stay above the
        // transport.
        EXPECT_TRUE(preview.shows_placeholder());
        EXPECT_TRUE(preview.shows_overlay());
        EXPECT_EQ(preview.player()->source(), QUrl::fromLocalFile(path));
        EXPECT_EQ(preview.transport()->geometry(), QRect(0, 520 - 38, 560, 38));
        // The safe-frame guide needs the video surface.
        preview.transport()->safe()->setChecked(true);
        EXPECT_FALSE(preview.safe_frame_guide()->isVisible());
        preview.transport()->safe()->setChecked(false);
    }
}

TEST_F(AssetPreviewWidgetTest, VideoShowsItsSurfaceTransportAndSafeFrame)
{
    const QString clip = file("A001C003.mov");
    // These bytes are no playable movie, so the surface and transport must appear because of the
    // file's name, before anything is decoded.
    ASSERT_TRUE(testing::write_bytes(clip, QByteArray(2048, '\x01')));
    preview.set_asset(clip, "A001C003", "Camera original");
    EXPECT_FALSE(preview.video_surface()->isHidden());
    EXPECT_FALSE(preview.transport()->isHidden());
    EXPECT_FALSE(preview.shows_placeholder());
    EXPECT_FALSE(preview.shows_overlay());
    EXPECT_EQ(preview.video_surface()->geometry(), QRect(0, 0, 560, 520 - 38));

    preview.transport()->safe()->setChecked(true);
    EXPECT_TRUE(preview.safe_frame_guide()->isVisible());
    // In the surface's own coordinates, which start at the preview's corner.
    EXPECT_EQ(preview.safe_frame_guide()->rect(), QRect(46, 40, 560 - 92, 482 - 80));

    preview.transport()->loop()->setChecked(true);
    EXPECT_EQ(preview.player()->loops(), QMediaPlayer::Infinite);
    preview.transport()->loop()->setChecked(false);
    EXPECT_EQ(preview.player()->loops(), QMediaPlayer::Once);

    // Selecting something else stops and clears every surface.
    preview.set_asset(file("missing.mov"), "Gone", "");
    // The .mov suffix alone is not enough: a file that does not exist gets the placeholder. The
    // player's source has to be emptied as well, or the previous clip would stay loaded behind it.
    EXPECT_TRUE(preview.video_surface()->isHidden());
    EXPECT_TRUE(preview.transport()->isHidden());
    EXPECT_FALSE(preview.safe_frame_guide()->isVisible());
    EXPECT_TRUE(preview.player()->source().isEmpty());
    EXPECT_TRUE(preview.shows_placeholder());
}

TEST_F(AssetPreviewWidgetTest, PdfShowsAllPagesOnlyWhenItLoads)
{
    const QString pdf = file("callsheet.pdf");
    ASSERT_TRUE(testing::write_pdf(pdf, 2, "Call Sheet"));
    preview.set_asset(pdf, "Call Sheet", "PDF");
    EXPECT_FALSE(preview.pdf_view()->isHidden());
    EXPECT_EQ(preview.pdf_document()->pageCount(), 2);
    EXPECT_EQ(preview.pdf_view()->pageMode(), QPdfView::PageMode::MultiPage);
    EXPECT_FALSE(preview.shows_overlay());

    // A PDF header without a document behind it fails to load. The view still visible from the
    // good file must then be hidden, not left showing the old pages.
    const QString broken = file("broken.pdf");
    ASSERT_TRUE(testing::write_bytes(broken, "%PDF-1.4 nothing else"));
    preview.set_asset(broken, "Broken", "");
    EXPECT_TRUE(preview.pdf_view()->isHidden());
    EXPECT_TRUE(preview.shows_placeholder());
}

TEST_F(AssetPreviewWidgetTest, UnknownOrMissingFilesShowThePlaceholderWithTheirNames)
{
    const QString other = file("cut.prproj");
    ASSERT_TRUE(testing::write_bytes(other, "<xml/>"));
    // Three ways to have nothing to show: a suffix the preview does not display, a file that is
    // not there, and a folder. Path and detail text are kept in each case.
    for (const QString& path : {other, file("nowhere.png"), qpath(dir.path())}) {
        preview.set_asset(path, "Asset", "Detail");
        EXPECT_TRUE(preview.shows_placeholder());
        EXPECT_TRUE(preview.shows_overlay());
        EXPECT_EQ(preview.asset_path(), path);
        EXPECT_EQ(preview.asset_detail(), "Detail");
    }
}

TEST_F(AssetPreviewWidgetTest, ProjectAndProcessClearWhatWasShown)
{
    const QString log = file("render.log");
    ASSERT_TRUE(testing::write_bytes(log, "frame 1 ok\n"));
    preview.set_asset(log, "Render", "Log");
    ASSERT_FALSE(preview.text_view()->isHidden());

    // The asset name and detail lines are reused for the project, with its name in capitals. The
    // old text is emptied too, so it cannot reappear with the next text file.
    preview.set_project(Project{.name = "Night Harbour"});
    EXPECT_TRUE(preview.text_view()->isHidden());
    EXPECT_TRUE(preview.text_view()->toPlainText().isEmpty());
    EXPECT_TRUE(preview.asset_path().isEmpty());
    EXPECT_EQ(preview.asset_name(), "NIGHT HARBOUR");
    EXPECT_EQ(preview.asset_detail(), "LIVE PROJECT HEALTH");
    EXPECT_EQ(preview.monitor_state().process_name, "PROJECT VEXO");

    // set_project() has cleared the asset, so it is loaded again to give set_process() something
    // to clear.
    preview.set_asset(log, "Render", "Log");
    preview.set_process("scan", "scanning", "Walking", 0.5, true);
    EXPECT_TRUE(preview.text_view()->isHidden());
    EXPECT_TRUE(preview.asset_path().isEmpty());
    EXPECT_EQ(preview.monitor_state().process_state, "SCANNING");

    preview.set_project(std::nullopt);
    EXPECT_EQ(preview.asset_name(), "NO PROJECT CONNECTED");
    EXPECT_EQ(preview.asset_detail(), "CREATE OR OPEN A PROJECT VEXO FOUNDATION");
    EXPECT_EQ(preview.monitor_state().process_state, "OFFLINE");
}

TEST_F(AssetPreviewWidgetTest, HistogramTogglesAndIsPaintedOverTheImage)
{
    // A QImage made from a size and format has undefined pixels, so the copy is filled before it
    // is saved.
    const QImage image(32, 32, QImage::Format_RGB32);
    QImage grey = image;
    grey.fill(QColor(128, 128, 128));
    preview.set_asset(image_file("grey.png", grey), "Grey", "");
    const QImage without = preview.grab().toImage();
    preview.toggle_histogram();
    EXPECT_TRUE(preview.histogram_visible());
    const QImage with = preview.grab().toImage();
    // The histogram box sits 14 px from the left, 112 px above the bottom.
    const QRect box(14, 520 - 112, 180, 96);
    bool differs = false;
    // Looks at every third pixel in both directions and stops at the first difference, as one
    // changed pixel is enough to show that the box was painted.
    for (int x = box.left(); x < box.right() && !differs; x += 3) {
        for (int y = box.top(); y < box.bottom() && !differs; y += 3) {
            differs = without.pixel(x, y) != with.pixel(x, y);
        }
    }
    EXPECT_TRUE(differs);
    preview.toggle_histogram();
    EXPECT_FALSE(preview.histogram_visible());
}

TEST_F(AssetPreviewWidgetTest, FullScreenIsLeftEveryWayAndTheSurfaceGoesBackInItsPlace)
{
    const QString clip = file("A001C003.mov");
    ASSERT_TRUE(testing::write_bytes(clip, QByteArray(2048, '\x01')));
    preview.show();
    // The same object is moved between the preview and the full-screen window, so this pointer
    // must stay valid through all the cases.
    VideoSurface* surface = preview.video_surface();
    const QRect place(0, 0, 560, 520 - 38);

    enum class Way { toggle, escape, double_click, close_window, other_asset };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {
        {"toolbar or transport button", Way::toggle},
        {"Esc", Way::escape},
        {"double-click", Way::double_click},
        {"closing the window", Way::close_window},
        {"selecting another asset", Way::other_asset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round loads the clip again, because the last way of leaving replaces the asset, and
        // the surface has to start from its normal place.
        preview.set_asset(clip, "A001C003", "");
        ASSERT_EQ(surface->geometry(), place);
        preview.toggle_fullscreen();
        ASSERT_TRUE(surface->is_full_screen());
        EXPECT_TRUE(surface->isWindow());
        EXPECT_TRUE(surface->isFullScreen());
        // The platform applies the full-screen geometry when it gets to it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return surface->size() == surface->screen()->geometry().size(); }, 2000));
        switch (c.way) {
        case Way::toggle:
            preview.toggle_fullscreen();
            break;
        case Way::escape:
            QTest::keyClick(surface, Qt::Key_Escape);
            break;
        case Way::double_click:
            // In a scroll area, mouse events arrive at the viewport, so a click sent to the
            // surface itself would not take the path of a real one.
            QTest::mouseDClick(surface->viewport(), Qt::LeftButton, {}, surface->viewport()->rect().center());
            break;
        case Way::close_window:
            // Closing the window must bring the surface back, not delete or hide it, since the
            // next round and the checks below go on using it.
            surface->close();
            break;
        case Way::other_asset:
            preview.set_asset(file("missing.mov"), "Gone", "");
            break;
        }
        // The surface's own flag and Qt's window state are checked separately, because one could
        // change without the other. The parent matters too: without it the surface would remain a
        // window of its own.
        EXPECT_FALSE(surface->is_full_screen());
        EXPECT_FALSE(surface->isWindow());
        EXPECT_FALSE(surface->isFullScreen());
        EXPECT_EQ(surface->parentWidget(), &preview);
        if (c.way == Way::other_asset) {
            EXPECT_TRUE(surface->isHidden());
        } else {
            EXPECT_TRUE(surface->isVisible());
            EXPECT_EQ(surface->geometry(), place);
            EXPECT_EQ(preview.transport()->geometry(), QRect(0, 520 - 38, 560, 38));
        }
    }

    // A double-click on the video in its place enters full screen, where
    // the transport keys still reach the preview.
    preview.set_asset(clip, "A001C003", "");
    QTest::mouseDClick(surface->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(surface->is_full_screen());
    preview.transport()->speed()->setCurrentIndex(4);
    QTest::keyClick(surface, Qt::Key_L);
    EXPECT_EQ(preview.transport()->speed()->currentText(), QString::fromUtf8("1\u00D7"));
    QTest::keyClick(surface, Qt::Key_Escape);
    EXPECT_EQ(surface->geometry(), place);
}

TEST_F(AssetPreviewWidgetTest, SafeGuideIsPaintedInTheVideoSurface)
{
    const QString clip = file("A001C003.mov");
    ASSERT_TRUE(testing::write_bytes(clip, QByteArray(2048, '\x01')));
    preview.set_asset(clip, "A001C003", "");
    VideoSurface* surface = preview.video_surface();
    const QRect guide = safe_frame_rect(QRect(QPoint(0, 0), surface->size()));
    const QColor background(0x09, 0x0B, 0x0C);

    const QImage without = surface->grab().toImage();
    preview.transport()->safe()->setChecked(true);
    const QImage with = surface->grab().toImage();
    // The middle of each side of the guide. QRect's right() and bottom() name the last pixel
    // inside, so for the rectangle (46, 40, 468, 402) they are 513 and 441, where the lines are
    // drawn.
    const QPoint points[] = {{guide.left(), guide.center().y()},   {guide.right(), guide.center().y()},
                             {guide.center().x(), guide.top()},    {guide.center().x(), guide.bottom()}};
    for (const QPoint& point : points) {
        SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
        EXPECT_EQ(without.pixelColor(point), background);
        EXPECT_TRUE(near(with.pixelColor(point), under_guide(background), 2)) << with.pixelColor(point).name().toStdString();
        // One pixel wide.
        EXPECT_EQ(with.pixelColor(point + QPoint(point.x() == guide.left() ? 2 : point.x() == guide.right() ? -2 : 0,
                                                 point.y() == guide.top() ? 2 : point.y() == guide.bottom() ? -2 : 0)),
                  background);
    }
}

TEST_F(AssetPreviewWidgetTest, LoadedVideoShowsItsFirstFrameUnderTheSafeGuide)
{
    const QColor plate(30, 90, 160);
    preview.set_asset(clip_file("plate.avi", plate), "Plate", "AVI");
    QVideoSink* sink = preview.video_item()->videoSink();
    ASSERT_NE(sink, nullptr);
    // Frames arrive through the event loop, which qWaitFor() keeps running for up to 15 seconds.
    // An error ends the wait early, so a machine without a decoder does not use up the whole time.
    const bool settled = QTest::qWaitFor(
        [&] { return sink->videoFrame().isValid() || preview.player()->error() != QMediaPlayer::NoError; }, 15000);
    // Decoders depend on the platform, so a format error skips the test. This comes before the
    // checks below, which would report it as a failure; other errors and a timeout still fail.
    if (preview.player()->error() == QMediaPlayer::FormatError) {
        GTEST_SKIP() << "no Motion-JPEG decoder here: " << preview.player()->errorString().toStdString();
    }
    ASSERT_TRUE(settled) << "no frame and no error";
    ASSERT_EQ(preview.player()->error(), QMediaPlayer::NoError) << preview.player()->errorString().toStdString();
    // Shown, not played.
    EXPECT_EQ(preview.player()->playbackState(), QMediaPlayer::PausedState);
    EXPECT_EQ(preview.player()->position(), 0);

    preview.transport()->safe()->setChecked(true);
    const QImage shot = preview.video_surface()->grab().toImage();
    // 160 × 90 fills the 560 px width: the picture spans y 83..398.
    const QRect guide = safe_frame_rect(QRect(0, 0, 560, 482));
    // Half of the surface's 482 px, inside the picture and far from the guide's horizontal lines.
    // The tolerance of 20 allows for the colour changes that JPEG compression and video conversion
    // bring.
    const int y = 241;
    EXPECT_TRUE(near(shot.pixelColor(280, y), plate, 20)) << shot.pixelColor(280, y).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(guide.left() + 3, y), plate, 20));
    EXPECT_TRUE(near(shot.pixelColor(guide.left(), y), under_guide(plate), 20))
        << shot.pixelColor(guide.left(), y).name().toStdString();
}

TEST_F(AssetPreviewWidgetTest, TransportKeepsEveryControlLegibleAtTheDefaultPreviewWidth)
{
    // Fonts and padding from the sheet change the size hints, so widths measured without it would
    // say little about the real program.
    preview.setStyleSheet(application_stylesheet());
    const QString wav = file("boom.wav");
    ASSERT_TRUE(testing::write_bytes(wav, testing::wav_bytes()));
    preview.show();
    PreviewTransport* transport = preview.transport();
    struct Case {
        const char* name;
        int width;
        bool two_rows;
    };
    const Case cases[] = {{"default preview width", 384, true}, {"minimum width", 360, true}, {"wide", 560, false}};
    // At 360 and 384 px the controls need a second row, while 560 px holds them in one. The height
    // changes with it, and the bar stays attached to the bottom edge of the preview.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview.resize(c.width, 520);
        preview.set_asset(wav, "Boom", "WAV");
        ASSERT_FALSE(transport->isHidden());
        EXPECT_EQ(transport->two_rows(), c.two_rows);
        const int height = c.two_rows ? TRANSPORT_TWO_ROW_HEIGHT : TRANSPORT_HEIGHT;
        EXPECT_EQ(transport->geometry(), QRect(0, 520 - height, c.width, height));
        EXPECT_GE(transport->seek()->width(), PreviewTransport::MIN_SEEK_WIDTH);

        const QWidget* controls[] = {transport->previous_frame(), transport->play(), transport->next_frame(),
                                     transport->time(), transport->speed(), transport->loop(), transport->safe(),
                                     transport->mute(), transport->fullscreen(), transport->seek()};
        for (const QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().toStdString() + " " +
                         control->property("text").toString().toStdString());
            EXPECT_TRUE(transport->rect().contains(control->geometry()));
            // A button narrower than its size hint would cut off its text or icon. The seek slider
            // takes what is left over and is held to its own minimum width instead.
            if (control != transport->seek()) {
                EXPECT_GE(control->width(), control->sizeHint().width());
            }
            // Compares each control with every other one, since a crowded row could keep them all
            // inside the bar and still let two overlap.
            for (const QWidget* other : controls) {
                EXPECT_TRUE(other == control || !other->geometry().intersects(control->geometry()));
            }
        }
        const QLabel* time = transport->time();
        EXPECT_GE(time->contentsRect().width(), QFontMetrics(time->font()).horizontalAdvance(time->text()));
        for (const QToolButton* toggle : {transport->loop(), transport->safe()}) {
            EXPECT_GE(toggle->width(), QFontMetrics(toggle->font()).horizontalAdvance(toggle->text()) + 8);
        }
    }

    // The play glyph is light on the dark transport, and pause looks different.
    auto glyph = [&] { return transport->play()->icon().pixmap(16, 16).toImage(); };
    const QImage play = glyph();
    int lightest = 0;
    for (int y = 0; y < play.height(); ++y) {
        for (int x = 0; x < play.width(); ++x) {
            // Faint edge pixels are left out, so the measured lightness is that of the solid
            // glyph.
            if (play.pixelColor(x, y).alpha() > 200) {
                lightest = std::max(lightest, play.pixelColor(x, y).lightness());
            }
        }
    }
    EXPECT_GT(lightest, 170);
    // The button is switched directly, so the test needs no media that actually plays.
    transport->show_playing(true);
    const QImage pause = glyph();
    EXPECT_NE(play, pause);
    // Between the pause bars there is nothing; the play triangle fills it.
    EXPECT_GT(play.pixelColor(8, 8).alpha(), 200);
    EXPECT_EQ(pause.pixelColor(8, 8).alpha(), 0);
}

TEST_F(AssetPreviewWidgetTest, ScaleLabelTellsTheScaleTheImageIsDrawnAt)
{
    // 200 × 100 into the 512 × 462 image area fits at 256 %.
    const QImage image = testing::split_image(200, 100, QColor(200, 40, 40), QColor(40, 40, 200));
    QSignalSpy changed(&preview, &AssetPreviewWidget::image_scale_changed);
    preview.set_asset(image_file("plate.png", image), "Plate", "PNG");
    ASSERT_TRUE(preview.has_image());
    // The expected percentages take one image pixel as one widget pixel, which holds at a device
    // pixel ratio of 1.
    ASSERT_DOUBLE_EQ(preview.devicePixelRatioF(), 1.0);

    enum class Step { load, zoom_in, zoom_out, actual_size, fit };
    struct Case {
        const char* name;
        Step step;
        const char* label;
        double width; // of the image as drawn
    };
    // The steps build on each other, so their order matters. Zooming from fit starts at 100 %, not
    // at the fitted 256 %, so the first step gives 125 %. Then 1.25 × 1.25 = 1.5625 is cut to 156
    // % and 1.953125 to 195 %. Actual size drops that zoom and returns to 100 %, from which 0.8
    // gives 80 %.
    const Case cases[] = {
        {"fitted on load", Step::load, "FIT  \u2022  256%", 512},
        {"zoomed in from fit", Step::zoom_in, "125%", 250},
        {"zoomed in again", Step::zoom_in, "156%", 312.5},
        {"and again", Step::zoom_in, "195%", 390.625},
        {"actual size after zooming", Step::actual_size, "100%  \u2022  1:1", 200},
        {"zoomed out", Step::zoom_out, "80%", 160},
        {"fitted again", Step::fit, "FIT  \u2022  256%", 512},
    };
    // The signal must have come at least once more after each step, or a label that listens to it
    // would keep the old scale. The count for the first step comes from loading the image.
    int signals_seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.step) {
        case Step::load:
            break;
        case Step::zoom_in:
            preview.zoom_image(1.25);
            break;
        case Step::zoom_out:
            preview.zoom_image(0.8);
            break;
        case Step::actual_size:
            preview.set_fit_to_view(false);
            break;
        case Step::fit:
            preview.set_fit_to_view(true);
            break;
        }
        EXPECT_EQ(preview.scale_label(), QString::fromUtf8(c.label));
        EXPECT_DOUBLE_EQ(preview.image_rect().width(), c.width);
        EXPECT_GT(changed.count(), signals_seen);
        signals_seen = changed.count();

        // The pixels agree: the red half starts where the drawn image does.
        const QImage shot = preview.grab().toImage();
        const QRectF drawn = preview.image_rect();
        const int y = static_cast<int>(drawn.center().y());
        // Samples are taken 2 px inside or outside the edges, because the edge pixels can be
        // blended when the drawn width is a fraction such as 390.625.
        EXPECT_TRUE(near(shot.pixelColor(static_cast<int>(drawn.left()) + 2, y), QColor(200, 40, 40), 4));
        EXPECT_EQ(shot.pixelColor(static_cast<int>(drawn.left()) - 2, y), QColor(0x11, 0x13, 0x15));
        EXPECT_TRUE(near(shot.pixelColor(static_cast<int>(drawn.right()) - 2, y), QColor(40, 40, 200), 4));
    }
}

TEST_F(AssetPreviewWidgetTest, ZoomedImagePansByDraggingWithinItsEdges)
{
    const QColor red(200, 40, 40);
    const QColor blue(40, 40, 200);
    preview.set_asset(image_file("wide.png", testing::split_image(400, 200, red, blue)), "Wide", "PNG");
    // Sends a whole press, move and release directly to the preview, and sendEvent() returns after
    // each has been handled. In the move event no button is the cause, yet the left one is listed
    // as held, which is how Qt reports a drag.
    auto drag = [&](QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, preview.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&preview, &press);
        QMouseEvent move(QEvent::MouseMove, to, preview.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&preview, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, preview.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&preview, &release);
    };

    // Fitted, nothing moves.
    drag({280, 260}, {380, 300});
    EXPECT_EQ(preview.image_pan(), QPointF());

    // At 200 % the image is 800 × 400 in a 512 × 462 area: it moves 144 px
    // either way across, not at all up or down.
    preview.zoom_image(2.0);
    // The image area's centre is (280, 255). Half of 800 × 400 to the left and above puts the
    // corner at (-120, 55), so the image begins outside the widget.
    EXPECT_EQ(preview.image_rect(), QRectF(24 + 256 - 400, 24 + 231 - 200, 800, 400));
    EXPECT_EQ(preview.cursor().shape(), Qt::OpenHandCursor);
    // The colours meet at x = 280, and this point at x = 350 starts out blue. Moving the image 100
    // px right puts the seam at 380 and the red half under it.
    const QPoint seam(24 + 256 + 70, 255); // right of the red/blue seam
    EXPECT_TRUE(near(preview.grab().toImage().pixelColor(seam), blue, 4));

    drag({280, 260}, {380, 300});
    EXPECT_EQ(preview.image_pan(), QPointF(100, 0));
    EXPECT_TRUE(near(preview.grab().toImage().pixelColor(seam), red, 4));
    drag({280, 260}, {480, 260});
    // 200 px more would make 300, but the pan stops at (800 - 512) / 2 = 144. The image's left
    // edge then meets the edge of the area at -120 + 144 = 24, so no gap opens.
    EXPECT_EQ(preview.image_pan(), QPointF(144, 0));
    EXPECT_EQ(preview.image_rect().left(), 24);

    // Zooming keeps the same point in the centre; fitting drops the pan.
    preview.zoom_image(1.25);
    // The pan grows with the zoom, 144 × 1.25 = 180. At 250 % the image is 1,000 px wide and
    // allows (1000 - 512) / 2 = 244, so nothing is cut off.
    EXPECT_EQ(preview.image_pan(), QPointF(180, 0));
    preview.set_fit_to_view(true);
    EXPECT_EQ(preview.image_pan(), QPointF());
    EXPECT_NE(preview.cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(AssetPreviewWidgetTest, EditListsTablesDataAndLogsUseTheFixedWidthFont)
{
    struct Case {
        const char* name;
        const char* content;
        bool fixed;
    };
    // The plain texts come after the fixed-width files on purpose of order: the same view is
    // reused, so the font has to change back as well.
    const Case cases[] = {
        {"conform.edl", "001  A001C003 V     C        01:00:00:00 01:00:04:12\n", true},
        {"shots.csv", "shot,take,camera\n12A,3,A\n", true},
        {"metadata.json", "{\n  \"reel\": \"A001\"\n}\n", true},
        {"render.log", "frame 1 ok\n", true},
        {"readme.txt", "Notes for the colourist.\n", false},
        {"notes.md", "# Day 12\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        ASSERT_TRUE(testing::write_bytes(path, c.content));
        preview.set_asset(path, c.name, "");
        ASSERT_FALSE(preview.text_view()->isHidden());
        // QFontInfo describes the font that was really found, while QFont holds just the request,
        // which the system may answer with a proportional font.
        EXPECT_EQ(QFontInfo(preview.text_view()->font()).fixedPitch(), c.fixed);
    }
}

} // namespace
} // namespace tsvo::ui
