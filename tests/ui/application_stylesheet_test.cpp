/*
 * Builds the application stylesheet for many themes, accents, font scales and contrast settings
 * and checks it in two ways. Text checks look a rule up by its exact selector and compare its
 * declarations, which pins down the colour and size replacements. Other checks give the sheet to
 * real Qt widgets, polish or grab them, and read back fonts and pixels. Arrow images are followed
 * from their rule to the file it names, and the icons compiled into the program are rendered and
 * inspected. The tests share constants but no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>
#include <QSvgRenderer>
#include <QToolButton>
#include <QTreeWidget>

#include "ui/main_window/module_tree.hpp"
#include "ui/main_window/page_registry.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/theme/application_stylesheet.hpp"
#include "ui/theme/resource_icons.hpp"
#include "ui/theme/sheet_images.hpp"
#include "ui/theme/theme_adjustments.hpp"

namespace tsvo::ui {
namespace {

// The declarations of the first rule whose selector is exactly `selector`.
QString rule(const QString& sheet, const QString& selector)
{
    // The brace is part of the search text, so "QPushButton" finds "QPushButton {" but not
    // "QPushButton:hover {" or a selector followed by a comma.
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
        // A hit inside a longer selector is passed over: for "QWidget", the end of "QDialog
        // QWidget {" follows a space, not a line break. Searching again from the same position
        // would loop forever.
        from = start + 1;
    }
    start += opening.size();
    // Line breaks and indents collapse to single spaces below, so expected declarations can be
    // written on one line.
    const qsizetype end = sheet.indexOf(QLatin1Char('}'), start);
    return sheet.mid(start, end - start).simplified();
}

// The file an "image: url(...)" declaration points at.
QString image_file(const QString& declarations)
{
    // The pattern itself contains a bracket followed by a quote, which would end a raw string
    // without the extra delimiter.
    static const QRegularExpression url(QStringLiteral(R"re(image: url\("([^"]+)"\))re"));
    return url.match(declarations).captured(1);
}

QString file_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Pixels of `image` within `tolerance` of `colour` in every channel.
int pixels_near(const QImage& image, const QColor& colour, int tolerance = 24)
{
    // Alpha is ignored and the bounds are inclusive. With the default tolerance, #747778 (116,
    // 119, 120) accepts red 92 to 140, green 95 to 143 and blue 96 to 144.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Each channel has to stay below 80. The window colour #202223 (32, 34, 35) passes, while the
// accent #0D83D8 fails on green and blue.
bool is_dark(const QColor& colour)
{
    return colour.red() < 0x50 && colour.green() < 0x50 && colour.blue() < 0x50;
}

// These must match the sheet character for character, including the order and spacing of lists,
// because rule() compares plain text. A reordered list in the sheet makes the lookup come back
// empty.
const QString PRIMARY = QStringLiteral(R"(QPushButton[primary="true"])");
const QString PRIMARY_HOVER = QStringLiteral(R"(QPushButton[primary="true"]:hover)");
const QString CHECKED_TAB = QStringLiteral(R"(QPushButton[workflow="true"]:checked, QPushButton[subtab="true"]:checked)");
const QString FOCUS = QStringLiteral("QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus");
const QString WINDOW = QStringLiteral("QWidget#AppRoot, QMainWindow, QDialog");
const QString STATUS_BAR = QStringLiteral("QStatusBar");

// Accent names match in any case, and an unknown or empty name gives the default blue pair.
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
        // The default blue has to appear when it is the chosen accent. For another accent, a
        // leftover blue code means that some rule was not recoloured.
        if (colour != QLatin1String("#0D83D8")) {
            EXPECT_FALSE(sheet.contains("#0D83D8"));
            EXPECT_FALSE(sheet.contains("#1595ED"));
        }
    }
    EXPECT_EQ(application_stylesheet("Dark", "Magenta"), application_stylesheet());
}

// The light theme maps dark colour codes to light ones: the window's #202223 becomes #E7E9EA and
// its text #C8C9CA becomes #292D30.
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

// The system lightness counts for the "System" theme alone, and the switch lies between 145 and
// 146. Without a lightness System means Dark, and an unknown theme name means Dark even at 250.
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

// Three steps in this order: the scale is limited to 80..160, the scaled size is rounded with
// halves going to the even number, and the result is raised to at least 8. Rounding halves up
// would turn 16.5 into 17.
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

    // The same arithmetic must reach the sheet: 16px comes from 11 × 1.5 = 16.5, and 14px from 9 ×
    // 1.5 = 13.5.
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
    // Without this, the comparison below would also hold if the scale were ignored.
    ASSERT_NE(normal, large);
    EXPECT_EQ(normal.count(font_size), large.count(font_size));
    // With each size cut down to a bare "font-size", the sheets must be identical, so a scaled
    // margin or height would show up. The sizes are counted first because replace() edits both
    // strings in place.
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
    // 32, 34, 35 is the window's #202223 in decimal, here with an alpha of 205. The cut at 38
    // characters takes in the start of the next declaration and leaves its value open.
    EXPECT_EQ(rule(sheet, "QPlainTextEdit#NodeNote").left(38), "background: rgba(32, 34, 35, 205); col");
    EXPECT_TRUE(rule(sheet, "QWidget#AssetPreview, QWidget#NodeGraph, QWidget#OperationTimeline, QWidget#ProjectHealth")
                    .contains("#1C1E20"));
    EXPECT_TRUE(rule(sheet, STATUS_BAR).contains("font-size: 9px"));
    // Every hex colour is upper case, so the text replacements find them all.
    static const QRegularExpression lower_hex(QStringLiteral("#[0-9A-Fa-f]*[a-f][0-9A-Fa-f]*\\b"));
    // The pattern wants one of a to f and a word boundary right after the hex digits. Object names
    // therefore do not count as colours: in #DashboardMetricValue the hex letters "Da" are
    // followed by an s.
    EXPECT_FALSE(sheet.contains(lower_hex));
}

// Text checks cannot show that Qt accepts a rule, so this test reads the fonts back from styled
// widgets. The children inherit the sheet from root, which also deletes them.
TEST(ApplicationStylesheet, QtAppliesTheWeightsAndSizes)
{
    QWidget root;
    root.setStyleSheet(application_stylesheet("Dark", "Tessivar Blue", 150));
    auto* metric = new QLabel("12,480", &root);
    metric->setObjectName("DashboardMetricValue");
    auto* title = new QLabel("Project Vexo", &root);
    title->setObjectName("ModuleTitle");
    auto* tab = new QPushButton("PROJECT", &root);
    // The sheet's selectors look at these properties and the checked state during polishing, so
    // they are set before ensurePolished(). Polishing is forced because the widgets are not shown,
    // and until then font() need not reflect the sheet.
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

namespace tsvo::ui {
namespace {

const char* const ARROW_RULES[] = {"QComboBox::down-arrow",
                                   "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow",
                                   "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow",
                                   "QTreeView::branch:has-children:closed",
                                   "QTreeView::branch:has-children:open",
                                   "QMenu::right-arrow"};

// The accent and the scale of 130 differ from the defaults to show that neither disturbs the
// arrows. High contrast leaves the light theme's arrow at #62686C, just as it leaves the status
// bar text.
TEST(ApplicationStylesheet, ArrowsAreDrawnInTheMutedColourOfEachTheme)
{
    struct Case {
        const char* theme;
        bool high_contrast;
        const char* colour;
    };
    const Case cases[] = {
        {"Dark", false, "#747778"},
        {"Light", false, "#62686C"},
        {"Dark", true, "#BFC5C8"},
        {"Light", true, "#62686C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + (c.high_contrast ? " high contrast" : ""));
        const QString sheet = application_stylesheet(QString::fromLatin1(c.theme), "Violet", 130, c.high_contrast);
        EXPECT_FALSE(sheet.contains("sheet-image:")) << "every image reference is resolved";
        for (const char* selector : ARROW_RULES) {
            SCOPED_TRACE(selector);
            const QString file = image_file(rule(sheet, QString::fromLatin1(selector)));
            ASSERT_FALSE(file.isEmpty()) << rule(sheet, QString::fromLatin1(selector)).toStdString();
            const QString drawing = file_text(file);
            EXPECT_TRUE(drawing.contains(QLatin1String(c.colour))) << drawing.toStdString();
            // The source colour may stay where it is also the expected one. Elsewhere it would
            // mean a stroke or fill that was not recoloured.
            if (QLatin1String(c.colour) != QLatin1String(SHEET_IMAGE_SOURCE_COLOUR)) {
                EXPECT_FALSE(drawing.contains(QLatin1String(SHEET_IMAGE_SOURCE_COLOUR)));
            }
            EXPECT_TRUE(QSvgRenderer(file).isValid());
        }
    }
    // Closed and open branches are drawn apart.
    const QString sheet = application_stylesheet();
    const QString closed = image_file(rule(sheet, "QTreeView::branch:has-children:closed"));
    const QString open = image_file(rule(sheet, "QTreeView::branch:has-children:open"));
    // The drawings are compared and not their paths, because two different paths could hold the
    // same picture.
    EXPECT_NE(file_text(closed), file_text(open));
    EXPECT_EQ(sheet_image_file("no-such-image", "#747778"), "");
}

// Surfaces Qt paints in its light palette unless the sheet covers them:
// the menu bar and menus, the file dialog's sidebar and completer (lists),
// the header beyond its last section, and the dialog's tool buttons. Each
// widget carries the sheet itself, so no other test sees it.
TEST(ApplicationStylesheet, MenusListsHeadersAndToolButtonsAreDark)
{
    const QString sheet = application_stylesheet();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        QPoint sample;  // from the bottom-right corner
    };
    const Case cases[] = {
        {"menu bar",
         [] {
             auto bar = std::make_unique<QMenuBar>();
             // A native menu bar is drawn by the platform outside the widget, which would leave
             // nothing here to grab.
             bar->setNativeMenuBar(false);
             bar->addMenu("File");
             bar->resize(300, 26);
             return std::unique_ptr<QWidget>(std::move(bar));
         },
         {20, 8}},
        {"menu",
         [] {
             auto menu = std::make_unique<QMenu>();
             menu->addAction("Open Project");
             menu->addSeparator();
             menu->addAction("Quit");
             menu->resize(menu->sizeHint());
             return std::unique_ptr<QWidget>(std::move(menu));
         },
         {6, 3}},
        {"list",
         [] {
             auto list = std::make_unique<QListWidget>();
             list->addItems({"Computer", "Home"});
             list->resize(200, 200);
             return std::unique_ptr<QWidget>(std::move(list));
         },
         {10, 10}},
        {"header beyond its sections",
         [] {
             auto tree = std::make_unique<QTreeWidget>();
             tree->setHeaderLabels({"Name"});
             // Without stretching, the one section ends at 60 px of 400, so the sample at x = 380,
             // y = 10 falls on the bare header beyond it.
             tree->header()->setStretchLastSection(false);
             tree->setColumnWidth(0, 60);
             tree->resize(400, 200);
             return std::unique_ptr<QWidget>(std::move(tree));
         },
         {20, 200 - 10}},
        {"tool button in a dialog",
         [] {
             auto dialog = std::make_unique<QDialog>();
             auto* layout = new QHBoxLayout(dialog.get());
             // Without margins the 40 × 24 button fills the dialog, and the sample (20, 12) is its
             // centre.
             layout->setContentsMargins(0, 0, 0, 0);
             auto* button = new QToolButton(dialog.get());
             button->setFixedSize(40, 24);
             layout->addWidget(button);
             dialog->resize(40, 24);
             return std::unique_ptr<QWidget>(std::move(dialog));
         },
         {20, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto widget = c.make();
        widget->setStyleSheet(sheet);
        widget->ensurePolished();
        const QImage image = widget->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The offset counts back from one past the last pixel: {20, 8} in the 300 × 26 menu bar
        // reads (280, 18). An offset of 0 would lie outside the image.
        const QPoint at(image.width() - c.sample.x(), image.height() - c.sample.y());
        const QColor pixel = image.pixelColor(at);
        EXPECT_TRUE(is_dark(pixel)) << pixel.name().toStdString() << " at " << at.x() << "," << at.y();
    }
}

// The drop-down button shows an arrow in the muted colour, and a tree row
// that holds children shows a branch arrow that turns when it opens.
TEST(ApplicationStylesheet, DropDownsAndBranchesShowTheirArrows)
{
    const QString sheet = application_stylesheet();
    const QColor muted(QStringLiteral("#747778"));

    QComboBox combo;
    combo.setStyleSheet(sheet);
    combo.addItems({"Feature Film", "Commercial"});
    combo.resize(220, 26);
    const QImage face = combo.grab().toImage();
    const QImage button = face.copy(face.width() - 20, 0, 20, face.height());
    EXPECT_GE(pixels_near(button, muted), 4) << "an arrow in the drop-down button";

    QTreeWidget tree;
    tree.setStyleSheet(sheet);
    tree.setHeaderHidden(true);
    auto* camera = new QTreeWidgetItem(&tree, {"Camera"});
    new QTreeWidgetItem(camera, {"Stills"});
    new QTreeWidgetItem(&tree, {"Sound"});
    tree.resize(260, 160);
    // Cuts out the strip between the viewport's left edge and the row's item rectangle, where Qt
    // draws the branch arrow. Each call grabs afresh, so the result shows whether the row is open
    // at that moment.
    const auto branch_of = [&tree](int row) {
        const QRect item = tree.visualItemRect(tree.topLevelItem(row));
        const QImage image = tree.viewport()->grab().toImage();
        return image.copy(0, item.top(), item.left(), item.height());
    };
    const QImage closed = branch_of(0);
    EXPECT_GE(pixels_near(closed, muted), 4) << "the row with children shows an arrow";
    // This row is the control: no muted pixels here means that those counted in row 0 come from
    // its arrow.
    EXPECT_EQ(pixels_near(branch_of(1), muted), 0) << "a row without children shows none";
    camera->setExpanded(true);
    const QImage open = branch_of(0);
    EXPECT_GE(pixels_near(open, muted), 4);
    EXPECT_NE(open, closed) << "the arrow turns when the row opens";
}

// Every module row, the title bar and the four message kinds have drawings
// compiled into the program.
TEST(ThemeIcons, ModulesTitleBarAndMessagesHaveTheirIcons)
{
    QStringList files{APPLICATION_MARK};
    for (const ModulePageEntry& entry : module_page_entries()) {
        // Taking the names from the registry brings a newly added module page under this check
        // without an edit here.
        files << QStringLiteral("modules/") + entry.icon_file;
    }
    files << "messages/information.svg" << "messages/warning.svg" << "messages/critical.svg"
          << "messages/question.svg";
    files << "transport/play.svg" << "transport/pause.svg" << "transport/volume.svg" << "transport/muted.svg";
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(has_icon(file));
        const QImage image = resource_pixmap(file, 24, 2.0).toImage();
        // 24 px at a pixel ratio of 2 must give 48 × 48 real pixels, or the icon would look
        // blurred on a dense screen.
        ASSERT_EQ(image.size(), QSize(48, 48));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "drawn on a transparent square";
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 40) << "something is drawn";
    }
    EXPECT_FALSE(has_icon("modules/no-such-module.svg"));
    // An unknown file gives a null pixmap, which a caller can test for, and not a blank picture of
    // the requested size.
    EXPECT_TRUE(resource_pixmap("modules/no-such-module.svg", 24).isNull());

    const TitleBar bar;
    ASSERT_FALSE(bar.icon_label()->pixmap().isNull());
    EXPECT_EQ(bar.icon_label()->pixmap().deviceIndependentSize().toSize(), QSize(20, 20));

    const ModuleTree tree([](const QString&) {});
    for (const QString& key : module_tree_order()) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_NE(tree.row(key), nullptr);
        EXPECT_FALSE(tree.row(key)->icon(0).isNull());
    }
}

} // namespace
} // namespace tsvo::ui
