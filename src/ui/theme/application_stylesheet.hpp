#pragma once

#include <optional>

#include <QString>

namespace tsvo::ui {

// The dark graphite sheet before any adjustment, with its arrow images
// still named by colour (see sheet_images.hpp).
QString dark_stylesheet();

// The whole workspace style sheet. theme: "Dark", "Light" or "System"
// (any case; anything else is Dark). accent: one of the named accents (any
// case; unknown names take Tessivar Blue). font_scale: percent, clamped to
// 80..160. system_window_lightness stands in for the application palette's
// window lightness when deciding "System"; without it the running
// application is asked. The arrow images of the result are files drawn
// in the adjusted colours.
QString application_stylesheet(const QString& theme = QStringLiteral("Dark"),
                               const QString& accent = QStringLiteral("Tessivar Blue"), int font_scale = 100,
                               bool high_contrast = false,
                               std::optional<int> system_window_lightness = std::nullopt);

} // namespace tsvo::ui
