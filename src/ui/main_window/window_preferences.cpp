/*
 * Reads typed preferences out of the settings engine's JSON values. Each reader fetches a value
 * through stored(), checks its kind and returns the caller's fallback when the key is absent or
 * the kind does not fit, so a damaged setting does not stop the window from being built. Numbers
 * are then clamped to the range the window can use. Nothing is cached or written here, so a later
 * call sees the settings as they are then.
 */
#include "ui/main_window/window_preferences.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "services/application_state_service.hpp"

namespace tsvo::ui {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> stored(const SettingsEngine& settings, const QString& key)
{
    return settings.preference(key);
}

// An empty string is still a string and is returned as it is, not replaced by the fallback.
QString text_preference(const SettingsEngine& settings, const QString& key, const QString& fallback)
{
    const auto value = stored(settings, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
}

// Integers read as integers; a fractional number drops its fraction and a
// text holding an integer counts as that integer.
std::int64_t integer_preference(const SettingsEngine& settings, const QString& key, std::int64_t fallback)
{
    const auto value = stored(settings, key);
    if (!value) {
        return fallback;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(value->get<std::uint64_t>(), largest));
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Converting a double outside the 64-bit range is undefined, so the number is clamped
        // first; 9.0e18 lies just inside the limit of about 9.22e18. NaN would pass through the
        // clamp, so it is caught before. 22.9 becomes 22.
        return std::isnan(number) ? fallback : static_cast<std::int64_t>(std::clamp(number, -9.0e18, 9.0e18));
    }
    if (value->is_string()) {
        bool ok = false;
        // " 24 " gives 24; "24.5", "large" or a number too big for 64 bits clears ok and gives the
        // fallback.
        const qlonglong number = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? number : fallback;
    }
    return fallback;
}

// Any number other than zero counts as on. Text is not interpreted, so it gives the fallback.
bool flag_preference(const SettingsEngine& settings, const QString& key, bool fallback)
{
    const auto value = stored(settings, key);
    if (!value) {
        return fallback;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    return fallback;
}

// Clamping happens in 64 bits, before the narrowing, so a huge stored number ends at the limit
// instead of wrapping round.
int clamped(std::int64_t value, int low, int high)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

} // namespace

StartupPreferences read_startup_preferences(const SettingsEngine& settings)
{
    // The fallbacks come from the struct's own member initialisers, so a default is changed in one
    // place.
    const StartupPreferences defaults;
    StartupPreferences preferences;
    preferences.theme = text_preference(settings, QStringLiteral("theme"), defaults.theme);
    preferences.accent = text_preference(settings, QStringLiteral("accent"), defaults.accent);
    // A stored 40 becomes 32, the text "24" becomes 24, and a missing value becomes 22.
    preferences.icon_size =
        clamped(integer_preference(settings, QStringLiteral("icon_size"), defaults.icon_size), MIN_ICON_SIZE, MAX_ICON_SIZE);
    preferences.sidebar_mode = text_preference(settings, QStringLiteral("sidebar_mode"), defaults.sidebar_mode);
    // The style sheet clamps the scale to its own range; this only keeps it an int.
    preferences.font_scale =
        clamped(integer_preference(settings, QStringLiteral("font_scale"), defaults.font_scale), -100000, 100000);
    preferences.high_contrast = flag_preference(settings, QStringLiteral("high_contrast"), defaults.high_contrast);
    return preferences;
}

// The comparison is exact, so "compact" in lower case also gets the full 205.
int sidebar_width(const QString& mode)
{
    if (mode == QLatin1String("Compact")) {
        return 154;
    }
    if (mode == QLatin1String("Icons Only")) {
        return 72;
    }
    return 205;
}

bool notifications_enabled(const SettingsEngine& settings)
{
    return flag_preference(settings, QStringLiteral("notifications_enabled"), true);
}

// "Undo" gives "shortcut::undo". Reading and writing must both build the key here, or a change of
// case would lose the shortcut.
QString shortcut_preference_key(const QString& action_key)
{
    return QStringLiteral("shortcut::") + action_key.toLower();
}

// A value that is not text also counts as no shortcut. The text is not checked for being a valid
// key sequence.
std::optional<QString> stored_shortcut(const SettingsEngine& settings, const QString& action_key)
{
    const auto value = stored(settings, shortcut_preference_key(action_key));
    if (!value || !value->is_string() || value->get<std::string>().empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

} // namespace tsvo::ui
