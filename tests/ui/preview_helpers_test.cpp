/*
 * Checks the preview helpers as plain functions: values go in and results are compared, with no
 * widget or player involved. The cases sit on the edges where a result changes, such as the hour
 * limit, position zero, unreadable speed text, a null image and the smallest safe-frame margin. No
 * state is shared between tests.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "test_media.hpp"
#include "ui/preview/luma_histogram.hpp"
#include "ui/preview/media_time.hpp"
#include "ui/preview/preview_geometry.hpp"
#include "ui/preview/preview_kind.hpp"

namespace tsvo::ui {
namespace {

TEST(MediaTime, LabelsUseMinutesOrHours)
{
    struct Case {
        std::int64_t milliseconds;
        const char* expected;
    };
    // The hour field appears from 3,600,000 ms on. Part seconds are cut off, not rounded (59,999
    // gives 00:59), negative times show as zero, and hours run past two digits: 360,000,000 /
    // 3,600,000 = 100.
    const Case cases[] = {
        {3'725'000, "01:02:05"}, {65'000, "01:05"}, {0, "00:00"},       {59'999, "00:59"},
        {3'599'999, "59:59"},    {3'600'000, "01:00:00"}, {-500, "00:00"}, {360'000'000, "100:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_media_time(c.milliseconds), QLatin1String(c.expected)) << c.milliseconds;
    }
    EXPECT_EQ(transport_time_label(65'000, 3'725'000), "01:05 / 01:02:05");
}

TEST(MediaTime, FrameStepsStopAtZero)
{
    EXPECT_EQ(stepped_position(20, -1), 0);
    // One step is 42 ms: 100 - 42 = 58 and 100 + 42 = 142. In the case above, 20 - 42 would be -22
    // and is held at 0.
    EXPECT_EQ(stepped_position(100, -1), 58);
    EXPECT_EQ(stepped_position(100, 1), 142);
    EXPECT_EQ(stepped_position(0, -3), 0);
}

TEST(MediaTime, SpeedTextFallsBackToOne)
{
    EXPECT_DOUBLE_EQ(playback_rate_from_text(QString::fromUtf8("0.25\u00D7")), 0.25);
    EXPECT_DOUBLE_EQ(playback_rate_from_text(QString::fromUtf8("2\u00D7")), 2.0);
    EXPECT_DOUBLE_EQ(playback_rate_from_text("1.5x"), 1.5);
    EXPECT_DOUBLE_EQ(playback_rate_from_text("fast"), 1.0);
    EXPECT_DOUBLE_EQ(playback_rate_from_text(""), 1.0);
    // A negative number parses, yet it falls back to 1.0 just like unreadable text.
    EXPECT_DOUBLE_EQ(playback_rate_from_text("-2"), 1.0);
}

TEST(PreviewKind, ByLowerCasedExtension)
{
    struct Case {
        const char* path;
        PreviewKind kind;
    };
    const Case cases[] = {
        {"/a/plate.TIFF", PreviewKind::image}, {"still.webp", PreviewKind::image}, {"A001.MOV", PreviewKind::video},
        {"reel.mxf", PreviewKind::video},      {"boom.WAV", PreviewKind::audio},   {"mix.mp3", PreviewKind::audio},
        {"script.pdf", PreviewKind::pdf},      {"cut.edl", PreviewKind::text},     {"timeline.otio", PreviewKind::text},
        {"edit.fcpxml", PreviewKind::text},    {"notes.docx", PreviewKind::none},  {"Makefile", PreviewKind::none},
        {"", PreviewKind::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview_kind_for(QString::fromUtf8(c.path)), c.kind) << c.path;
    }
}

TEST(LumaHistogram, BinsOfGeneratedImages)
{
    EXPECT_EQ(luma_bin(0, 0, 0), 0);
    EXPECT_EQ(luma_bin(255, 255, 255), 31);
    // Bins are rounded to nearest; cutting off 6.59 would give 6.
    EXPECT_EQ(luma_bin(255, 0, 0), 7);   // 54.2 / 255 × 31 = 6.59
    EXPECT_EQ(luma_bin(0, 255, 0), 22);  // 182.4 -> 22.17
    EXPECT_EQ(luma_bin(0, 0, 255), 2);   // 18.4 -> 2.24

    // 320 × 180 scales to 160 × 90; every second pixel gives 80 × 45 samples.
    const LumaHistogram split = luma_histogram(testing::split_image(320, 180, Qt::black, Qt::white));
    EXPECT_EQ(split[0], 1800);
    EXPECT_EQ(split[31], 1800);

    // A small square scales up to 90 × 90: 45 × 45 samples, all one colour.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const LumaHistogram reds = luma_histogram(red);
    EXPECT_EQ(reds[7], 2025);
    int total = 0;
    for (const int count : reds) {
        total += count;
    }
    // The total equals bin 7, so no sample landed in another bin.
    EXPECT_EQ(total, 2025);

    EXPECT_EQ(luma_histogram(QImage()), LumaHistogram{});
}

TEST(PreviewGeometry, SafeFrameAndImagePlacement)
{
    // The margins here are 22 and 18. A twelfth of each side, which fits the 100 and 50 of the
    // larger case below, would give only about 10 and 8, so a minimum applies.
    EXPECT_EQ(safe_frame_rect(QRect(0, 0, 120, 100)), QRect(22, 18, 76, 64));
    EXPECT_EQ(safe_frame_rect(QRect(0, 0, 1200, 600)), QRect(100, 50, 1000, 500));

    // Area 400 × 300 inset 24/24/24/34 -> (24, 24, 352, 242).
    EXPECT_EQ(image_target_rect(QRect(0, 0, 400, 300), QSize(100, 50), true, 1.0), QRectF(24, 57, 352, 176));
    // Without fitting, the zoom sets the size, 200 × 100, centred in the inset area: x = 24 + 76
    // and y = 24 + 71.
    EXPECT_EQ(image_target_rect(QRect(0, 0, 400, 300), QSize(100, 50), false, 2.0), QRectF(100, 95, 200, 100));
    EXPECT_EQ(image_target_rect(QRect(0, 0, 400, 300), QSize(1000, 500), false, 1.0).width(), 1000);
}

} // namespace
} // namespace tsvo::ui
