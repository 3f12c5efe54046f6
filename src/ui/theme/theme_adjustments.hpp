#pragma once

#include <optional>

#include <QString>

// The four adjustments applied to the dark style sheet: accent, light theme,
// high contrast and font scale. Each is a plain text replacement on the
// upper-case hex colours and pixel sizes the sheet is written in.
namespace tsvo::ui {

inline constexpr const char* DEFAULT_ACCENT = "Tessivar Blue";
inline constexpr const char* BASE_ACCENT = "#0D83D8";
inline constexpr const char* BASE_ACCENT_HOVER = "#1595ED";

struct AccentColours {
    QString colour{};
    QString hover{};

    bool operator==(const AccentColours&) const = default;
};

// The accent's colours, matched case-insensitively; unknown names give the
// default accent "Tessivar Blue".
AccentColours accent_colours(const QString& accent);

// "Light" or "Dark". "System" follows the window lightness (HSL, 0..255):
// light above 145. Without a lightness (no application, failed query) it is
// dark, as is any other name.
QString resolve_theme(const QString& theme, std::optional<int> system_window_lightness);

// HSL lightness of the running application's window colour, or nothing
// when there is no GUI application.
std::optional<int> application_window_lightness();

// The hover colour is replaced first so the two accent colours never mix.
QString apply_accent(QString sheet, const QString& accent);

// The nineteen light replacements, one after another in a fixed order.
QString apply_light_theme(QString sheet);

// Brightens the two muted text colours.
QString apply_high_contrast(QString sheet);

// font_scale clamped to 80..160 percent; each "font-size: Npx" becomes
// N × scale rounded half to even, at least 8. Nothing else is touched.
int scaled_font_px(int pixels, int font_scale);
QString scale_font_sizes(const QString& sheet, int font_scale);

} // namespace tsvo::ui
