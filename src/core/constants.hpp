/*
 * Compile-time names and numbers that name the application, its project folder and its database
 * files. The text constants are views over string literals, so they need no allocation and are
 * ready before any run-time initialisation.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tsvo {

inline constexpr std::string_view APP_NAME = "Tessivar Production Vexo";
inline constexpr std::string_view APP_DISPLAY_NAME = "Tessivar Production Vexo\u2122";
inline constexpr std::string_view APP_TAGLINE = "Every frame accounted for, from card to delivery.";
inline constexpr std::string_view APP_VERSION = "0.7.0";
inline constexpr std::string_view APP_BUILD = "VOLUME 07";
inline constexpr std::string_view COMPANY_NAME = "Tessivar";

inline constexpr std::int64_t PROJECT_FORMAT_VERSION = 1;
// The leading dot makes this a hidden folder on Unix-like systems.
inline constexpr std::string_view TSVO_DIRECTORY = ".tsvo";

// Every loop over the project databases follows this order.
inline constexpr std::array<std::string_view, 7> DATABASE_FILENAMES = {
    "project.db", "history.db", "serial.db", "recovery.db", "settings.db", "logs.db", "asset.db",
};

} // namespace tsvo
