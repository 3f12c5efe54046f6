#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/recovery/positional_source.hpp"

namespace tsvo {

// One file cut out of an image. `extension` is lower case without its dot
// ("jpg", "mov"). `by_footer` tells a header/footer measurement from a
// structure one; a structure item is always complete.
struct CarvedItem {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string extension;
    bool complete = false;
    bool by_footer = false;

    bool operator==(const CarvedItem&) const = default;
};

inline constexpr std::size_t MAX_CARVED_ITEMS = 1'000'000;
inline constexpr std::uint64_t CARVE_BLOCK_SIZE = 8ULL * 1024 * 1024;
inline constexpr std::uint64_t FOOTER_READ_SIZE = 4ULL * 1024 * 1024;
inline constexpr std::uint64_t CARVE_OVERLAP = 32;

struct CarveLimits {
    std::size_t max_items = MAX_CARVED_ITEMS;
    // When set, replaces every signature's length limit (tests use a small one).
    std::optional<std::uint64_t> footer_length_limit;

    bool operator==(const CarveLimits&) const = default;
};

struct CarveCallbacks {
    // Called before each block; throws OperationCancelled to stop the carve.
    std::function<void()> checkpoint;
    // Bytes read so far (capped at the total) and the total, after each block.
    std::function<void(std::uint64_t, std::uint64_t)> progress;
};

struct CarveResult {
    std::vector<CarvedItem> items; // in the order found
    std::uint64_t bytes_read = 0;
    bool item_limit_reached = false;

    bool operator==(const CarveResult&) const = default;
};

// Reads `source` from 0 to `total` in blocks and cuts out every file found
// by signature or structure.
CarveResult carve(PositionalSource& source, std::uint64_t total, const CarveCallbacks& callbacks,
                  const CarveLimits& limits = {});

} // namespace tsvo
