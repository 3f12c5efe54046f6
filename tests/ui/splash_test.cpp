/*
 * Checks the startup splash on two levels: the free functions that change and read a SplashState,
 * then the SplashScreen widget that paints one. A test sets a target with advance, moves time on
 * in 16 ms steps with tick or animate and reads the result, so nothing here waits for a real
 * clock. Painted frames are compared as whole images once set_elapsed_ms has fixed the animation
 * time. The last test is disabled by default and saves a picture to a folder named by the
 * environment.
 */
#include <cmath>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "ui/splash/splash_model.hpp"
#include "ui/splash/splash_screen.hpp"

namespace tsvo::ui {
namespace {

using splash::SplashState;

TEST(SplashModelTest, AdvanceClampsTheTargetAndJumpsToAHundred)
{
    // The value is what the caller passes, stored is the target kept after clamping to 0..100, and
    // displayed is the number on show straight afterwards. Each case starts with 3.0 on show: 48
    // leaves it there for tick to ease, while 150 becomes 100 and so jumps just as 100 does.
    struct Case {
        int value;
        int stored;
        double displayed;
    };
    for (const Case& c : {Case{150, 100, 100.0}, Case{100, 100, 100.0}, Case{-5, 0, 3.0}, Case{48, 48, 3.0}}) {
        SCOPED_TRACE(c.value);
        SplashState state;
        state.displayed = 3.0;
        splash::advance(state, c.value, QStringLiteral("Ready"));
        EXPECT_EQ(state.value, c.stored);
        EXPECT_DOUBLE_EQ(state.displayed, c.displayed);
        EXPECT_EQ(splash::accessible_description(state), QStringLiteral("%1% \u2014 Ready").arg(c.stored));
    }
}

TEST(SplashModelTest, TheShownPercentageEasesTowardsTheTargetWithoutStalling)
{
    SplashState state;
    state.value = 10;
    state.displayed = 10.0;
    splash::advance(state, 28, QStringLiteral("Project Vexo Interfaces"));
    splash::tick(state);
    EXPECT_NEAR(state.displayed, 11.62, 1e-9) << "9 % of 18";

    // Steps shrink with the gap until 9 % of it falls below 0.35, at a gap of about 3.9. From
    // there the minimum step takes over, so the number arrives instead of creeping. The limit of
    // 500 ticks ends the loop if it ever stalls.
    double previous_step = 1.62;
    int ticks = 1;
    while (state.displayed != 28.0 && ticks < 500) {
        const double before = state.displayed;
        splash::tick(state);
        const double step = state.displayed - before;
        EXPECT_LE(step, previous_step + 1e-12);
        EXPECT_LE(state.displayed, 28.0) << "never past the target";
        // The step that lands on 28 covers just the gap that is left and may be shorter than 0.35,
        // so the minimum is checked only before arrival.
        if (state.displayed < 28.0) {
            EXPECT_GE(step, 0.35 - 1e-12);
        }
        previous_step = step;
        ++ticks;
    }
    EXPECT_EQ(state.displayed, 28.0);
    EXPECT_EQ(state.elapsed_ms, 16 * ticks);

    // The gap is now -8, so one tick gives 28 - 0.09 × 8 = 27.28.
    splash::advance(state, 20, QStringLiteral("Project Vexo Interfaces"));
    splash::tick(state);
    EXPECT_NEAR(state.displayed, 27.28, 1e-9) << "it eases downwards too";
}

TEST(SplashModelTest, ANewStageFadesInFromBelowAndTheSameStageDoesNotRestart)
{
    SplashState state;
    EXPECT_EQ(splash::loading_line_alpha(state), 255);
    EXPECT_EQ(splash::loading_line_shift(state), 0);

    splash::advance(state, 10, QStringLiteral("Application Core"));
    EXPECT_EQ(state.flash, 1.0) << "the label shown at start does not restart the fade";

    // A changed label puts flash back to 0, where alpha is 115 and the line sits 5 lower. Both
    // move in proportion to flash, reaching 255 and 0 when it is 1.
    splash::advance(state, 28, QStringLiteral("Project Vexo Interfaces"));
    EXPECT_EQ(splash::loading_line_alpha(state), 115);
    EXPECT_EQ(splash::loading_line_shift(state), 5);
    EXPECT_EQ(splash::loading_line_text(state), QStringLiteral("LOADING  \u2022  PROJECT VEXO INTERFACES"));

    for (int i = 0; i < 10; ++i) {
        splash::tick(state);
    }
    const double flash = state.flash;
    EXPECT_NEAR(flash, 160.0 / 700.0, 1e-12);
    splash::advance(state, 48, QStringLiteral("Project Vexo Interfaces"));
    EXPECT_EQ(state.flash, flash);

    // With the ten ticks above this makes 44 × 16 = 704 ms. 43 ticks would give 688 and leave the
    // fade unfinished; past 700 flash is held at exactly 1.0.
    for (int i = 0; i < 34; ++i) {
        splash::tick(state);
    }
    EXPECT_EQ(state.flash, 1.0) << "700 ms later the stage is fully shown";
    EXPECT_EQ(splash::loading_line_alpha(state), 255);
    EXPECT_EQ(splash::loading_line_shift(state), 0);
}

TEST(SplashModelTest, HalvesRoundToEven)
{
    SplashState state;
    // Both 12.5 and 2.5 lie exactly between two integers; std::round would turn them into 13 and
    // 3. The alpha has no half to settle: 115 + 0.5 × 140 = 185.
    state.displayed = 12.5;
    EXPECT_EQ(splash::shown_percent(state), 12);
    state.flash = 0.5;  // shift (1 - 0.5) × 5 = 2.5
    EXPECT_EQ(splash::loading_line_shift(state), 2);
    EXPECT_EQ(splash::loading_line_alpha(state), 185);
}

TEST(SplashModelTest, AnimatedGeometryFollowsEachNodeAndPacket)
{
    const auto& cam = splash::NODE_SPECS[0];
    const auto& doc = splash::NODE_SPECS[4];
    EXPECT_EQ(splash::curve_controls(cam),
              (splash::CurveControls{{350.25, 86.0}, {350.25, 241.5}}))
        << "far to the side: bent horizontally";
    EXPECT_EQ(splash::curve_controls(doc), (splash::CurveControls{{545.0, 147.75}, {544.5, 147.75}}))
        << "above the core: bent vertically";

    EXPECT_EQ(splash::node_bob(doc, 700), 0.0);
    EXPECT_EQ(splash::node_bob(splash::NODE_SPECS[5], 700), 0.0);
    EXPECT_NEAR(splash::node_bob(splash::NODE_SPECS[1], 0), 3.2 * std::sin(-1.7), 1e-12);

    EXPECT_NEAR(splash::curve_dash_offset(0, 5200), 70.0, 1e-9);
    EXPECT_NEAR(splash::curve_dash_offset(1, 5400), -70.0, 1e-9);

    // A packet travels during the first 62 % of its cycle and is absent for the rest, which
    // nullopt reports. 1736 is 0.62 × 2800, the end of the trip; for packet 1, 1685 is half of
    // 3370, giving 0.5 / 0.62 or about 0.81. The fallback of -1.0 makes an absent packet fail the
    // comparison.
    EXPECT_EQ(splash::packet_fraction(0, 0), std::optional<double>(0.0));
    EXPECT_NEAR(splash::packet_fraction(0, 1736).value_or(-1.0), 1.0, 1e-9);
    EXPECT_EQ(splash::packet_fraction(0, 1800), std::nullopt);
    EXPECT_NEAR(splash::packet_fraction(1, 3370 + 1685).value_or(-1.0), 0.5 / 0.62, 1e-9);

    // Angles stay within one turn: -39.6 wraps to 320.4, and 72 × 0.87 + 234 is 296.64.
    EXPECT_NEAR(splash::orbit_angle(0, 1000), 360.0 - 39.6, 1e-9) << "the outer dot turns backwards";
    EXPECT_NEAR(splash::orbit_angle(1, 0), 117.0, 1e-9);
    EXPECT_NEAR(splash::orbit_angle(2, 1000), std::fmod(72.0 * 0.87 + 234.0, 360.0), 1e-9);
}

TEST(SplashScreenTest, IsAFramelessTranslucentSplashThatStopsAnimatingWhenClosed)
{
    SplashScreen splash(splash::SplashPictures{}, nullptr);
    EXPECT_EQ(splash.size(), QSize(1089, 483));
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(splash.accessibleName(), QStringLiteral("Tessivar Production Vexo\u2122 startup"));
    // The timer already runs after construction, before the splash is shown.
    EXPECT_TRUE(splash.animation_timer().isActive());
    EXPECT_EQ(splash.animation_timer().interval(), 16);

    splash.advance(150, QStringLiteral("Ready"));
    EXPECT_EQ(splash.accessibleDescription(), QStringLiteral("100% \u2014 Ready"));
    EXPECT_EQ(splash.state().displayed, 100.0);

    splash.show();
    splash.close();
    EXPECT_FALSE(splash.animation_timer().isActive());
}

// Without pictures the card still paints; the corners stay clear.
TEST(SplashScreenTest, PaintsADeterministicFrameWithoutItsPictures)
{
    // Every call builds its own splash and steps it by hand, so two frames share no state and take
    // the same number of steps. The time is set last, which makes the given value the one that is
    // painted.
    const auto frame = [](std::int64_t elapsed_ms) {
        SplashScreen splash(splash::SplashPictures{}, nullptr);
        splash.advance(67, QStringLiteral("Independent Modules"));
        for (int i = 0; i < 60; ++i) {
            splash.animate();
        }
        splash.set_elapsed_ms(elapsed_ms);
        return splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage image = frame(2600);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(1089, 483));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners are transparent";
    EXPECT_EQ(qAlpha(image.pixel(300, 300)), 255) << "the card is opaque";
    const QRgb card = image.pixel(300, 300);
    EXPECT_LT(qRed(card) + qGreen(card) + qBlue(card), 3 * 40) << "the card is dark";
    EXPECT_EQ(image, frame(2600)) << "the same time gives the same frame";
    EXPECT_NE(image, frame(900)) << "another time moves the animation";
}

// The application mark is compiled in and painted beside the product name;
// the rest of the card is the same with or without it.
TEST(SplashScreenTest, PaintsTheApplicationMarkBesideTheName)
{
    const splash::SplashPictures pictures = splash::SplashPictures::from_resources();
    ASSERT_FALSE(pictures.logo.isNull());
    EXPECT_EQ(pictures.logo.size(), QSize(60, 60)) << "twice its place, for sharp high-density screens";

    const auto frame = [](splash::SplashPictures given) {
        SplashScreen splash(std::move(given), nullptr);
        splash.set_elapsed_ms(0);
        return splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // The first picture is left null in both frames, so the logo is the only difference between
    // them.
    const QImage with_mark = frame(splash::SplashPictures{QPixmap(), pictures.logo});
    const QImage without_mark = frame(splash::SplashPictures{});
    const QRect mark(28, 181, 30, 30);
    EXPECT_NE(with_mark.copy(mark), without_mark.copy(mark));
    QImage outside_with = with_mark;
    QImage outside_without = without_mark;
    // Both copies get the same black square over the mark, so the comparison below sees only the
    // pixels around it. The loop goes over pointers because a list of images would hold copies and
    // leave these two unpainted.
    for (QImage* image : {&outside_with, &outside_without}) {
        QPainter painter(image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(mark, Qt::black);
    }
    EXPECT_EQ(outside_with, outside_without);
}

TEST(SplashScreenTest, DISABLED_SplashScreenshot)
{
    const char* folder = std::getenv("TSVO_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') {
        GTEST_SKIP() << "TSVO_SCREENSHOT_DIR is not set";
    }
    SplashScreen splash;
    splash.advance(67, QStringLiteral("Independent Modules"));
    for (int i = 0; i < 120; ++i) {
        splash.animate();
    }
    splash.set_elapsed_ms(1500);  // all four packets on their way
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
    const QString file = QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("splash.png"));
    ASSERT_TRUE(splash.grab().save(file));
}

} // namespace
} // namespace tsvo::ui
