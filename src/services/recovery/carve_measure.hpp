#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "services/recovery/carving_signatures.hpp"

namespace tsvo {

// Reads up to into.size() bytes at an absolute offset; returns the count.
using CarveRead = std::function<std::size_t(std::uint64_t, std::span<std::byte>)>;

struct StructureMeasurement {
    bool complete = false;
    std::uint64_t length = 0;
    std::string extension; // lower case, no dot; empty when not recognised

    bool operator==(const StructureMeasurement&) const = default;
};

inline constexpr std::uint64_t MAX_MP4_SPAN = 16 * GIB;
inline constexpr std::uint64_t kMaxMp4Boxes = 100'000;

// Measures the file of `kind` starting at `start` in a source of `total`
// bytes. Sizes read from the image are checked against the bytes left
// before use; nothing is allocated from them.
StructureMeasurement measure_structure(StructureKind kind, std::int64_t start, std::uint64_t total,
                                       const CarveRead& read);

} // namespace tsvo
