#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tsvo {

// The facts of a linear PCM WAVE file's header.
struct WaveFormat {
    std::int64_t channels = 0;
    std::int64_t sample_rate = 0;         // frames per second
    std::int64_t sample_width_bytes = 0;  // bits per sample rounded up to whole bytes
    std::int64_t frames = 0;              // data chunk length / (channels * sample width), rounded down

    bool operator==(const WaveFormat&) const = default;
};

// Reads the header of a RIFF/WAVE file: the "fmt " chunk, which must come
// before the "data" chunk, with any other chunk (odd sizes padded to even)
// skipped. Only PCM, or extensible with the PCM sub-format, is accepted.
// Empty for anything else: another format, a missing chunk, zero channels
// or sample width, a short or unreadable file, and a header that does not
// reach "data" within 64 chunks or has zeros where a chunk id should be (a
// pre-allocated or damaged recording). Reads the first 64 KiB once and at
// most one chunk header (and format chunk) further per chunk, never the
// samples, so the work is bounded whatever the file's size.
std::optional<WaveFormat> read_wave_format(const std::filesystem::path& path);

} // namespace tsvo
