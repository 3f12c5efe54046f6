#pragma once

#include <cstdint>
#include <string_view>

namespace tsvo {

// Files cut out by a header and a footer, tried in this order.
struct CarvingSignature {
    std::string_view extension; // lower case, no dot
    std::string_view header;
    std::string_view footer;
    std::uint64_t length_limit = 0;
    std::uint64_t bytes_after_footer = 0;
};

inline constexpr std::uint64_t MIB = 1024ULL * 1024;
inline constexpr std::uint64_t GIB = 1024ULL * MIB;

inline constexpr CarvingSignature CARVING_SIGNATURES[] = {
    {"jpg", std::string_view("\xFF\xD8\xFF", 3), std::string_view("\xFF\xD9", 2), 512 * MIB, 0},
    {"png", std::string_view("\x89PNG\r\n\x1A\n", 8), std::string_view("IEND\xAE\x42\x60\x82", 8),
     512 * MIB, 0},
    {"pdf", "%PDF-", "%%EOF", 512 * MIB, 0},
    {"zip", std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4), 8 * GIB, 18},
};

// Markers of files measured by their own structure, tried after the
// signatures in this order.
enum class StructureKind { wav, mp4, dpx };

struct StructureMarker {
    std::string_view marker;
    StructureKind kind = StructureKind::wav;
    std::uint64_t start_before_marker = 0; // "ftyp" stands 4 bytes into its file
};

inline constexpr StructureMarker STRUCTURE_MARKERS[] = {
    {"RIFF", StructureKind::wav, 0},
    {"ftyp", StructureKind::mp4, 4},
    {"SDPX", StructureKind::dpx, 0},
    {"XPDS", StructureKind::dpx, 0},
};

} // namespace tsvo
