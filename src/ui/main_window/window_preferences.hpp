#pragma once

#include <optional>

#include <QString>

namespace tsvo {
class SettingsEngine;
}

namespace tsvo::ui {

// The stored preferences the window applies while it is built, each with
// its default when absent or of the wrong kind.
struct StartupPreferences {
    QString theme = QStringLiteral("Dark");
    QString accent = QStringLiteral("Tessivar Blue");
    int icon_size = 22;  // clamped to 16..32
    QString sidebar_mode = QStringLiteral("Expanded");
    int font_scale = 100;
    bool high_contrast = false;

    bool operator==(const StartupPreferences&) const = default;
};

inline constexpr int MIN_ICON_SIZE = 16;
inline constexpr int MAX_ICON_SIZE = 32;

StartupPreferences read_startup_preferences(const SettingsEngine& settings);

// Fixed width of the project rail and module sidebar: "Expanded" 205,
// "Compact" 154, "Icons Only" 72; any other mode counts as "Expanded".
int sidebar_width(const QString& mode);

// The `notifications_enabled` preference (default on).
bool notifications_enabled(const SettingsEngine& settings);

// The preference key of an action's custom shortcut: "shortcut::" and the
// action key in lower case.
QString shortcut_preference_key(const QString& action_key);

// The stored custom shortcut of an action, in Qt's portable text; nothing
// when absent or empty.
std::optional<QString> stored_shortcut(const SettingsEngine& settings, const QString& action_key);

} // namespace tsvo::ui
