/*
 * Holds the colour tables and the text replacements that turn the dark sheet into the chosen
 * variant. The functions keep no settings: each takes a sheet and returns a changed one, so their
 * order is up to the caller. Colours are found by exact text, font sizes by a pattern.
 */
#include "ui/theme/theme_adjustments.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>

#include "utilities/rounding.hpp"

namespace tsvo::ui {

namespace {

struct AccentEntry {
    const char* name;
    const char* colour;
    const char* hover;
};

// The first entry is the fallback for unknown names, and its colours must equal BASE_ACCENT and
// BASE_ACCENT_HOVER for the default accent to leave the sheet unchanged.
constexpr std::array<AccentEntry, 5> ACCENTS{{
    {"Tessivar Blue", "#0D83D8", "#1595ED"},
    {"Cyan", "#18BFD3", "#28D2E7"},
    {"Teal", "#159B8F", "#20B8A9"},
    {"Violet", "#7659C8", "#8C70DE"},
    {"Amber", "#B77A18", "#D49224"},
}};

// The pairs are applied one after another to the same text, so no light value may also appear as a
// dark key further down; it would be replaced a second time.
constexpr std::array<std::pair<const char*, const char*>, 19> LIGHT_MAP{{
    {"#202223", "#E7E9EA"}, {"#252829", "#F0F1F2"}, {"#1C1E20", "#DDE0E2"}, {"#242728", "#E4E6E7"},
    {"#26282A", "#ECEEEF"}, {"#2A2D2E", "#D4D7D9"}, {"#2B2E2F", "#E1E3E4"}, {"#303334", "#F7F8F8"},
    {"#343738", "#FFFFFF"}, {"#3B3E3F", "#F4F6F7"}, {"#151719", "#B8BDC0"}, {"#111315", "#AEB4B7"},
    {"#17191A", "#C3C7C9"}, {"#C8C9CA", "#292D30"}, {"#D0D1D2", "#202427"}, {"#D5D6D7", "#171B1E"},
    {"#B8BABB", "#34393C"}, {"#BFC1C2", "#2D3235"}, {"#747778", "#62686C"},
}};

constexpr int LIGHT_THRESHOLD = 145;
constexpr int MIN_SCALE = 80;
constexpr int MAX_SCALE = 160;
constexpr int MIN_FONT_PX = 8;

} // namespace

AccentColours accent_colours(const QString& accent)
{
    for (const auto& entry : ACCENTS) {
        if (accent.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            return {QString::fromLatin1(entry.colour), QString::fromLatin1(entry.hover)};
        }
    }
    return {QString::fromLatin1(ACCENTS[0].colour), QString::fromLatin1(ACCENTS[0].hover)};
}

std::optional<int> application_window_lightness()
{
    // The cast also fails for a plain QCoreApplication, which has no palette to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness();
}

QString resolve_theme(const QString& theme, std::optional<int> system_window_lightness)
{
    if (theme.compare(QLatin1String("Light"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Light");
    }
    if (theme.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 && system_window_lightness
        && *system_window_lightness > LIGHT_THRESHOLD) {
        return QStringLiteral("Light");
    }
    return QStringLiteral("Dark");
}

QString apply_accent(QString sheet, const QString& accent)
{
    const AccentColours colours = accent_colours(accent);
    sheet.replace(QLatin1String(BASE_ACCENT_HOVER), colours.hover);
    sheet.replace(QLatin1String(BASE_ACCENT), colours.colour);
    return sheet;
}

QString apply_light_theme(QString sheet)
{
    for (const auto& [dark, light] : LIGHT_MAP) {
        sheet.replace(QLatin1String(dark), QLatin1String(light));
    }
    return sheet;
}

QString apply_high_contrast(QString sheet)
{
    sheet.replace(QLatin1String("#747778"), QLatin1String("#BFC5C8"));
    sheet.replace(QLatin1String("#717577"), QLatin1String("#C8CDD0"));
    return sheet;
}

// The scale is clamped before the product and the minimum applied after rounding. At 125 percent
// 10px gives 12.5 and becomes 12, while 14px gives 17.5 and becomes 18; at 80 percent 9px gives
// 7.2 and is lifted to 8.
int scaled_font_px(int pixels, int font_scale)
{
    const double scale = std::clamp(font_scale, MIN_SCALE, MAX_SCALE) / 100.0;
    const auto scaled = static_cast<int>(round_half_even(pixels * scale));
    return std::max(MIN_FONT_PX, scaled);
}

QString scale_font_sizes(const QString& sheet, int font_scale)
{
    static const QRegularExpression font_size(QStringLiteral(R"((font-size:\s*)(\d+)px)"));
    QString result;
    result.reserve(sheet.size());
    qsizetype copied = 0;
    auto matches = font_size.globalMatch(sheet);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Copies up to the digits only, so the "font-size:" before them and the "px" after them
        // survive as written. Sizes in other units or with a decimal point do not match and stay
        // unscaled.
        result += QStringView(sheet).mid(copied, match.capturedStart(2) - copied);
        result += QString::number(scaled_font_px(match.captured(2).toInt(), font_scale));
        copied = match.capturedEnd(2);
    }
    result += QStringView(sheet).mid(copied);
    return result;
}

} // namespace tsvo::ui
