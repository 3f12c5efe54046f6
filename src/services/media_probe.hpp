#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include <QString>

namespace tsvo {

struct ImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const ImageSize&) const = default;
};

// Width and height from a PNG's header: the 8-byte signature must match and
// 24 bytes must be readable. Reads nothing past byte 24.
std::optional<ImageSize> read_png_size(const std::filesystem::path& path);

// The technical facts of a file, chosen by its extension (lowercase, with
// the dot, empty when none): "media_type" always, and for WAVE audio,
// PNG images and video containers a few more keys read cheaply from the
// header. An unreadable header only means fewer keys; this never throws for
// the file's sake.
nlohmann::ordered_json technical_facts(const std::filesystem::path& path, const QString& extension);

} // namespace tsvo
