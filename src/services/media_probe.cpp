/*
 * Derives technical facts from a file's extension and, for WAVE and PNG, from its header.
 * technical_facts picks the branch: audio goes to the WAVE reader and ".png" to read_png_size,
 * while the other image types and video are described without opening the file.
 */
#include "services/media_probe.hpp"

#include <array>
#include <string>
#include <string_view>

#include "services/header_reader.hpp"
#include "services/wave_header.hpp"

namespace tsvo {

namespace {

constexpr std::string_view PNG_SIGNATURE{"\x89PNG\r\n\x1A\n", 8};
// 8 signature bytes, 4 of chunk length, 4 of chunk type, then width at offset 16 and height at
// offset 20, 4 bytes each.
constexpr std::size_t PNG_HEADER_SIZE = 24;

constexpr std::array<std::string_view, 2> AUDIO_EXTENSIONS = {".bwf", ".wav"};
constexpr std::array<std::string_view, 7> IMAGE_EXTENSIONS = {".dpx", ".exr", ".jpeg", ".jpg",
                                                              ".psd", ".tif", ".tiff"};
constexpr std::array<std::string_view, 6> VIDEO_EXTENSIONS = {".m2ts", ".m4v", ".mov", ".mp4", ".mts", ".mxf"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& extensions, const std::string& extension)
{
    for (const auto candidate : extensions) {
        if (candidate == extension) {
            return true;
        }
    }
    return false;
}

// Most significant byte first: 00 00 07 80 gives 1920. The caller must ensure that at + 3 lies
// inside the string.
std::uint32_t be32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast, a byte such as 0x80 would turn negative where char is signed and set
        // all the higher bits.
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

nlohmann::ordered_json audio_facts(const std::filesystem::path& path)
{
    nlohmann::ordered_json facts = {{"media_type", "audio"}};
    if (const auto wave = read_wave_format(path)) {
        facts["audio_channels"] = wave->channels;
        facts["sample_rate"] = wave->sample_rate;
        facts["sample_width_bits"] = wave->sample_width_bytes * 8;
        // 96000 frames at 48000 per second give 2.0. A zero rate is caught first, as the division
        // would yield infinity or NaN, which JSON cannot hold.
        facts["duration_seconds"] =
            wave->sample_rate == 0 ? 0.0 : static_cast<double>(wave->frames) / static_cast<double>(wave->sample_rate);
    }
    return facts;
}

} // namespace

std::optional<ImageSize> read_png_size(const std::filesystem::path& path)
{
    const std::string header = HeaderReader(path).read(0, PNG_HEADER_SIZE);
    if (header.size() < PNG_HEADER_SIZE || std::string_view(header).substr(0, PNG_SIGNATURE.size()) != PNG_SIGNATURE) {
        return std::nullopt;
    }
    return ImageSize{be32(header, 16), be32(header, 20)};
}

// metadata_object copies these keys over its own, so a new key named "size" here would replace the
// file size there.
nlohmann::ordered_json technical_facts(const std::filesystem::path& path, const QString& extension)
{
    if (extension.isEmpty()) {
        return {{"media_type", "unknown"}};
    }
    const std::string ext = extension.toStdString();
    if (is_one_of(AUDIO_EXTENSIONS, ext)) {
        return audio_facts(path);
    }
    if (ext == ".png") {
        if (const auto size = read_png_size(path)) {
            return {{"media_type", "image"}, {"width", size->width}, {"height", size->height}};
        }
    }
    if (is_one_of(IMAGE_EXTENSIONS, ext)) {
        return {{"media_type", "image"}};
    }
    if (is_one_of(VIDEO_EXTENSIONS, ext)) {
        return {{"media_type", "video"}, {"container", extension.mid(1).toUpper().toStdString()}};
    }
    return {{"media_type", "document"}};
}

} // namespace tsvo
