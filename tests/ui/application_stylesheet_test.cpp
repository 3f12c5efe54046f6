#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>

#include "ui/theme/application_stylesheet.hpp"
#include "ui/theme/theme_adjustments.hpp"

namespace tsvo::ui {
namespace {

// The declarations of the first rule whose selector is exactly `selector`.
QString rule(const QString& sheet, const QString& selector)
{
    const QString opening = selector + QStringLiteral(" {");
    qsizetype start = -1;
    for (qsizetype from = 0;;) {
        start = sheet.indexOf(opening, from);
        if (start < 0) {
            return {};
        }
        // A whole selector: starts a line.
        if (start == 0 || sheet.at(start - 1) == QLatin1Char('\n')) {
            break;
        }
        from = start + 1;
    }
    start += opening.size();
    const qsizetype end = sheet.indexOf(QLatin1Char('}'), start);
    return sheet.mid(start, end - start).simplified();
}

const QString PRIMARY = QStringLiteral(R"(QPushButton[primary="true"])");
const QString PRIMARY_HOVER = QStringLiteral(R"(QPushButton[primary="true"]:hover)");
const QString CHECKED_TAB = QStringLiteral(R"(QPushButton[workflow="true"]:checked, QPushButton[subtab="true"]:checked)");
const QString FOCUS = QStringLiteral("QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus");
const QString WINDOW = QStringLiteral("QWidget#AppRoot, QMainWindow, QDialog");
const QString STATUS_BAR = QStringLiteral("QStatusBar");

TEST(ApplicationStylesheet, AccentsReplaceHoverAndBaseColoursInAnyCase)
{
    struct Case {
        const char* accent;
        const char* colour;
        const char* hover;
    };
    const Case cases[] = {
        {"Tessivar Blue", "#0D83D8", "#1595ED"}, {"violet", "#7659C8", "#8C70DE"}, {"VIOLET", "#7659C8", "#8C70DE"},
        {"Cyan", "#18BFD3", "#28D2E7"},          {"teal", "#159B8F", "#20B8A9"},   {"aMbEr", "#B77A18", "#D49224"},
        {"Magenta", "#0D83D8", "#1595ED"},       {"", "#0D83D8", "#1595ED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accent);
        const QString sheet = application_stylesheet(QStringLiteral("Dark"), QString::fromUtf8(c.accent));
        const QString colour = QString::fromLatin1(c.colour);
        const QString hover = QString::fromLatin1(c.hover);
        EXPECT_TRUE(rule(sheet, PRIMARY).startsWith("background: " + colour)) << rule(sheet, PRIMARY).toStdString();
        EXPECT_EQ(rule(sheet, PRIMARY_HOVER), "background: " + hover + ";");
        EXPECT_TRUE(rule(sheet, CHECKED_TAB).startsWith("background: " + colour));
        EXPECT_EQ(rule(sheet, FOCUS), "border: 1px solid " + colour + ";");
        // The checked box keeps base and hover apart.
        EXPECT_EQ(rule(sheet, "QCheckBox::indicator:checked"),
                  "background: " + colour + "; border: 1px solid " + hover + ";");
        if (colour != QLatin1String("#0D83D8")) {
            EXPECT_FALSE(sheet.contains("#0D83D8"));
            EXPECT_FALSE(sheet.contains("#1595ED"));
        }
    }
    EXPECT_EQ(application_stylesheet("Dark", "Magenta"), application_stylesheet());
}

TEST(ApplicationStylesheet, LightThemeSwapsSurfacesAndKeepsTheAccent)
{
    const QString sheet = application_stylesheet(QStringLiteral("light"));
    EXPECT_EQ(rule(sheet, WINDOW), "background: #E7E9EA; color: #292D30;");
    EXPECT_TRUE(rule(sheet, PRIMARY).startsWith("background: #0D83D8"));
    // No chaining: the global search keeps its own #292D30 background, and
    // the default text, now #292D30, is not mapped again.
    EXPECT_TRUE(rule(sheet, "QLineEdit#GlobalSearch").startsWith("background: #292D30"));
    EXPECT_TRUE(rule(sheet, "QPushButton").startsWith("background: #FFFFFF; color: #202427;"));
    for (const char* dark : {"#202223", "#252829", "#1C1E20", "#343738", "#C8C9CA", "#747778"}) {
        EXPECT_FALSE(sheet.contains(QLatin1String(dark))) << dark;
    }
    // An accent still applies on the light sheet.
    EXPECT_TRUE(rule(application_stylesheet("Light", "Violet"), PRIMARY).startsWith("background: #7659C8"));
}

TEST(ApplicationStylesheet, ThemeNamesResolveWithTheSystemLightness)
{
    struct Case {
        const char* theme;
        std::optional<int> lightness;
        const char* expected;
    };
    const Case cases[] = {
        {"Dark", 250, "Dark"},     {"LIGHT", std::nullopt, "Light"}, {"System", 146, "Light"},
        {"system", 145, "Dark"},   {"System", std::nullopt, "Dark"}, {"Solarized", 250, "Dark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        EXPECT_EQ(resolve_theme(QString::fromLatin1(c.theme), c.lightness), QLatin1String(c.expected));
    }
    EXPECT_EQ(application_stylesheet("System", "Tessivar Blue", 100, false, 200), application_stylesheet("Light"));
    EXPECT_EQ(application_stylesheet("System", "Tessivar Blue", 100, false, 40), application_stylesheet("Dark"));
}

TEST(ApplicationStylesheet, FontScaleRoundsHalvesToEvenWithinLimits)
{
    struct Case {
        int scale;
        int pixels;
        int expected;
    };
    const Case cases[] = {
        {150, 9, 14},  // 13.5 rounds to the even 14
        {150, 11, 16}, // 16.5 rounds to the even 16
        {100, 9, 9},   {50, 9, 8}, // 50 acts as 80: 7.2 -> 7 -> raised to 8
        {50, 11, 9},   // 8.8
        {250, 20, 32}, // 250 acts as 160
        {125, 10, 12}, // 12.5 -> 12
        {80, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale * 1000 + c.pixels);
        EXPECT_EQ(scaled_font_px(c.pixels, c.scale), c.expected);
    }

    const QString scaled = application_stylesheet("Dark", "Tessivar Blue", 150);
    EXPECT_EQ(rule(scaled, "QWidget"), "font-size: 16px;");
    EXPECT_EQ(rule(scaled, "QLabel#PanelDetail"), "color: #6F7375; font-size: 14px;");
    EXPECT_EQ(rule(application_stylesheet("Dark", "Tessivar Blue", 50), "QLabel#PanelDetail"),
              "color: #6F7375; font-size: 8px;");
}

TEST(ApplicationStylesheet, OnlyFontSizesScale)
{
    static const QRegularExpression font_size(QStringLiteral(R"(font-size: \d+px)"));
    QString normal = application_stylesheet();
    QString large = application_stylesheet("Dark", "Tessivar Blue", 160);
    ASSERT_NE(normal, large);
    EXPECT_EQ(normal.count(font_size), large.count(font_size));
    EXPECT_EQ(normal.replace(font_size, "font-size"), large.replace(font_size, "font-size"));
    EXPECT_TRUE(rule(application_stylesheet("Dark", "Tessivar Blue", 160), "QPushButton").contains("min-height: 20px"));
}

TEST(ApplicationStylesheet, HighContrastBrightensMutedText)
{
    const QString dark = application_stylesheet("Dark", "Tessivar Blue", 100, true);
    EXPECT_TRUE(rule(dark, STATUS_BAR).contains("color: #BFC5C8;"));
    EXPECT_EQ(rule(dark, "QLabel#MutedValue"), "color: #C8CDD0; font-size: 9px;");
    EXPECT_FALSE(dark.contains("#747778"));

    // In the light sheet #747778 is already gone; only the second applies.
    const QString light = application_stylesheet("Light", "Tessivar Blue", 100, true);
    EXPECT_TRUE(rule(light, STATUS_BAR).contains("color: #62686C;"));
    EXPECT_EQ(rule(light, "QLabel#MutedValue"), "color: #C8CDD0; font-size: 9px;");
}

TEST(ApplicationStylesheet, DarkSheetHoldsTheWorkspaceLook)
{
    const QString sheet = application_stylesheet();
    EXPECT_EQ(rule(sheet, WINDOW), "background: #202223; color: #C8C9CA;");
    EXPECT_EQ(rule(sheet, "QPlainTextEdit#NodeNote").left(38), "background: rgba(32, 34, 35, 205); col");
    EXPECT_TRUE(rule(sheet, "QWidget#AssetPreview, QWidget#NodeGraph, QWidget#OperationTimeline, QWidget#ProjectHealth")
                    .contains("#1C1E20"));
    EXPECT_TRUE(rule(sheet, STATUS_BAR).contains("font-size: 9px"));
    // Every hex colour is upper case, so the text replacements find them all.
    static const QRegularExpression lower_hex(QStringLiteral("#[0-9A-Fa-f]*[a-f][0-9A-Fa-f]*\\b"));
    EXPECT_FALSE(sheet.contains(lower_hex));
}

TEST(ApplicationStylesheet, QtAppliesTheWeightsAndSizes)
{
    QWidget root;
    root.setStyleSheet(application_stylesheet("Dark", "Tessivar Blue", 150));
    auto* metric = new QLabel("12,480", &root);
    metric->setObjectName("DashboardMetricValue");
    auto* title = new QLabel("Project Vexo", &root);
    title->setObjectName("ModuleTitle");
    auto* tab = new QPushButton("PROJECT", &root);
    tab->setProperty("workflow", true);
    tab->setCheckable(true);
    tab->setChecked(true);
    for (QWidget* widget : {static_cast<QWidget*>(metric), static_cast<QWidget*>(title), static_cast<QWidget*>(tab)}) {
        widget->ensurePolished();
    }
    EXPECT_EQ(metric->font().weight(), 650);
    EXPECT_EQ(metric->font().pixelSize(), 26); // 17 × 1.5 = 25.5 -> 26
    EXPECT_EQ(title->font().weight(), QFont::Medium);
    EXPECT_EQ(title->font().pixelSize(), 21);
    EXPECT_EQ(tab->font().pixelSize(), 14);
}

} // namespace
} // namespace tsvo::ui
