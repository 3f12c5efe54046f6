/*
 * Finds how many bytes a WAV, DPX or MP4/MOV file takes up from the size fields it carries, given
 * where it starts in a larger source. measure_structure refuses impossible starts, reads up to 32
 * bytes of head and passes them to the measurer of the kind. The WAV and DPX measurers need
 * nothing more, while the MP4 one keeps reading box headers through the callback. A size that
 * fails its checks is still returned as length, with complete left false.
 */
#include "services/recovery/carve_measure.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace tsvo {
namespace {

bool has_text(std::span<const std::byte> bytes, std::size_t at, std::string_view text)
{
    return at + text.size() <= bytes.size()
           && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Does no bounds check, so callers make sure that at + width bytes are there; a width above 8
// would push the first bytes out of the value.
std::uint64_t big_endian(std::span<const std::byte> bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
    }
    return value;
}

std::uint64_t little_endian32(std::span<const std::byte> bytes, std::size_t at)
{
    std::uint64_t value = 0;
    // Counts i from 3 down to 0, so the last byte becomes the highest: 24 08 00 00 (hex) gives
    // 0x824, or 2084.
    for (std::size_t i = 4; i-- > 0;) {
        value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
    }
    return value;
}

StructureMeasurement measure_wav(std::span<const std::byte> head, std::uint64_t left)
{
    StructureMeasurement result{.extension = "wav"};
    if (head.size() < 12 || !has_text(head, 0, "RIFF") || !has_text(head, 8, "WAVE")) {
        return result;
    }
    // The RIFF size leaves out the marker and the size field itself, hence the 8: a stored 2084
    // means a file of 2092 bytes.
    result.length = little_endian32(head, 4) + 8; // at most 2^32 + 7, no overflow
    result.complete = result.length >= 12 && result.length <= left;
    return result;
}

StructureMeasurement measure_dpx(std::span<const std::byte> head, std::uint64_t left)
{
    StructureMeasurement result{.extension = "dpx"};
    if (head.size() < 20) {
        return result;
    }
    // The marker also tells the byte order of the length at offset 16: SDPX is big-endian, XPDS
    // the same field reversed.
    if (has_text(head, 0, "SDPX")) {
        result.length = big_endian(head, 16, 4);
    } else if (has_text(head, 0, "XPDS")) {
        result.length = little_endian32(head, 16);
    } else {
        return result;
    }
    result.complete = result.length >= 1664 && result.length <= left;
    return result;
}

StructureMeasurement measure_mp4(std::span<const std::byte> head, std::uint64_t start,
                                 std::uint64_t total, const CarveRead& read)
{
    StructureMeasurement result;
    if (head.size() < 16 || !has_text(head, 4, "ftyp")) {
        return result;
    }
    std::string brand;
    for (std::size_t i = 8; i < 12; ++i) {
        const char c = static_cast<char>(head[i]);
        brand.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // An all-blank brand has no first character to keep; it becomes empty here because substr
    // would throw on npos. "qt  " is trimmed to "qt" and gives mov.
    const auto first = brand.find_first_not_of(" \t\r\n\v\f");
    const auto last = brand.find_last_not_of(" \t\r\n\v\f");
    brand = first == std::string::npos ? std::string() : brand.substr(first, last - first + 1);
    result.extension = brand == "qt" ? "mov" : "mp4";

    // Taking the minimum with total - start before adding keeps the sum from overflowing.
    const std::uint64_t end = std::min(total, start + std::min(MAX_MP4_SPAN, total - start));
    std::uint64_t position = start;
    bool required_box = false;
    std::array<std::byte, 16> box{};
    for (std::uint64_t boxes = 0; boxes < kMaxMp4Boxes; ++boxes) {
        const std::size_t got = read(position, box);
        if (got < 8) {
            break;
        }
        std::uint64_t size = big_endian(box, 0, 4);
        std::uint64_t header = 8;
        // A 32-bit size of 1 says that the real size is in the 8 bytes after the type.
        if (size == 1) {
            if (got < 16) {
                break;
            }
            size = big_endian(box, 8, 8);
            header = 16;
        }
        // After this check each step moves at least 8 bytes forward and never past end, so the
        // subtraction cannot wrap.
        if (size == 0 || size < header || size > end - position) {
            break;
        }
        const std::string_view type(reinterpret_cast<const char*>(box.data()) + 4, 4);
        if (position == start && type != "ftyp") {
            break;
        }
        if (type == "mdat" || type == "moov") {
            required_box = true;
        }
        position += size;
    }
    // Boxes of 32, 1000 and 5000 bytes followed by unrelated data give 6032: the walk ends at the
    // first header that does not fit.
    result.length = position - start;
    result.complete = required_box && result.length >= 24;
    return result;
}

} // namespace

StructureMeasurement measure_structure(StructureKind kind, std::int64_t start, std::uint64_t total,
                                       const CarveRead& read)
{
    // The sign is tested before the cast and start against total before the subtraction, so
    // neither can wrap.
    if (start < 0 || static_cast<std::uint64_t>(start) >= total
        || total - static_cast<std::uint64_t>(start) < 12) {
        return {};
    }
    const auto at = static_cast<std::uint64_t>(start);
    std::array<std::byte, 32> buffer{};
    const std::size_t got = read(at, buffer);
    // Near the end of the source fewer than 32 bytes arrive; the span covers just those, and the
    // measurers check its size.
    const std::span<const std::byte> head(buffer.data(), got);
    const std::uint64_t left = total - at;
    switch (kind) {
    case StructureKind::wav:
        return measure_wav(head, left);
    case StructureKind::dpx:
        return measure_dpx(head, left);
    case StructureKind::mp4:
        return measure_mp4(head, at, total, read);
    }
    return {};
}

} // namespace tsvo
