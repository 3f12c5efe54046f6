#include <gtest/gtest.h>

#include <algorithm>

#include <QAudioOutput>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVideoWidget>

#include "core/text.hpp"
#include "support/temp_dir.hpp"
#include "test_media.hpp"
#include "ui/preview/asset_preview_widget.hpp"
#include "ui/preview/preview_transport.hpp"
#include "ui/preview/safe_frame_guide.hpp"

namespace tsvo::ui {
namespace {

using testing::qpath;

class AssetPreviewWidgetTest : public ::testing::Test {
protected:
    AssetPreviewWidgetTest() { preview.resize(560, 520); }

    QString file(const char* name) const { return qpath(dir / name); }

    QString image_file(const char* name, const QImage& image)
    {
        const QString path = file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    testing::TempDir dir;
    AssetPreviewWidget preview;
};

TEST_F(AssetPreviewWidgetTest, StartsWithThePlaceholderAndItsTexts)
{
    EXPECT_EQ(preview.objectName(), "AssetPreview");
    EXPECT_EQ(preview.minimumSize(), QSize(360, 260));
    EXPECT_EQ(preview.sizeHint(), QSize(560, 520));
    EXPECT_EQ(preview.focusPolicy(), Qt::StrongFocus);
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
    EXPECT_EQ(preview.histogram()[0], 1800);
    EXPECT_EQ(preview.histogram()[31], 1800);

    const QImage shot = preview.grab().toImage();
    // Fitted into (24, 24, 512, 462): the left half is black, the right white.
    EXPECT_EQ(QColor(shot.pixel(150, 260)), QColor(Qt::black));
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
    ASSERT_TRUE(testing::write_bytes(mp3, QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(4096, '\0')));
    const QString wav = file("boom.wav");
    ASSERT_TRUE(testing::write_bytes(wav, testing::wav_bytes()));
    for (const QString& path : {mp3, wav}) {
        SCOPED_TRACE(path.toStdString());
        preview.set_asset(path, "Sound", "Audio");
        EXPECT_FALSE(preview.transport()->isHidden());
        EXPECT_TRUE(preview.video_surface()->isHidden());
        EXPECT_TRUE(preview.shows_placeholder());
        EXPECT_TRUE(preview.shows_overlay());
        EXPECT_EQ(preview.player()->source(), QUrl::fromLocalFile(path));
        EXPECT_EQ(preview.transport()->geometry(), QRect(0, 520 - 38, 560, 38));
        // The safe-frame guide needs the video surface.
        preview.transport()->safe()->setChecked(true);
        EXPECT_TRUE(preview.safe_frame_guide()->isHidden());
        preview.transport()->safe()->setChecked(false);
    }
}

TEST_F(AssetPreviewWidgetTest, VideoShowsItsSurfaceTransportAndSafeFrame)
{
    const QString clip = file("A001C003.mov");
    ASSERT_TRUE(testing::write_bytes(clip, QByteArray(2048, '\x01')));
    preview.set_asset(clip, "A001C003", "Camera original");
    EXPECT_FALSE(preview.video_surface()->isHidden());
    EXPECT_FALSE(preview.transport()->isHidden());
    EXPECT_FALSE(preview.shows_placeholder());
    EXPECT_FALSE(preview.shows_overlay());
    EXPECT_EQ(preview.video_surface()->geometry(), QRect(0, 0, 560, 520 - 38));

    preview.transport()->safe()->setChecked(true);
    EXPECT_FALSE(preview.safe_frame_guide()->isHidden());
    EXPECT_EQ(preview.safe_frame_guide()->geometry(), QRect(46, 40, 560 - 92, 482 - 80));

    preview.transport()->loop()->setChecked(true);
    EXPECT_EQ(preview.player()->loops(), QMediaPlayer::Infinite);
    preview.transport()->loop()->setChecked(false);
    EXPECT_EQ(preview.player()->loops(), QMediaPlayer::Once);

    // Selecting something else stops and clears every surface.
    preview.set_asset(file("missing.mov"), "Gone", "");
    EXPECT_TRUE(preview.video_surface()->isHidden());
    EXPECT_TRUE(preview.transport()->isHidden());
    EXPECT_TRUE(preview.safe_frame_guide()->isHidden());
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

    preview.set_project(Project{.name = "Night Harbour"});
    EXPECT_TRUE(preview.text_view()->isHidden());
    EXPECT_TRUE(preview.text_view()->toPlainText().isEmpty());
    EXPECT_TRUE(preview.asset_path().isEmpty());
    EXPECT_EQ(preview.asset_name(), "NIGHT HARBOUR");
    EXPECT_EQ(preview.asset_detail(), "LIVE PROJECT HEALTH");
    EXPECT_EQ(preview.monitor_state().process_name, "PROJECT VEXO");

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
    for (int x = box.left(); x < box.right() && !differs; x += 3) {
        for (int y = box.top(); y < box.bottom() && !differs; y += 3) {
            differs = without.pixel(x, y) != with.pixel(x, y);
        }
    }
    EXPECT_TRUE(differs);
    preview.toggle_histogram();
    EXPECT_FALSE(preview.histogram_visible());
}

} // namespace
} // namespace tsvo::ui
