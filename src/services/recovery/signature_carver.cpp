#include "services/recovery/signature_carver.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "services/recovery/carve_measure.hpp"
#include "services/recovery/carving_signatures.hpp"

namespace tsvo {
namespace {

// ftyp items start 4 bytes before the marker, so the offsets worth
// remembering across a block boundary reach this far back.
constexpr std::uint64_t REMEMBERED_SPAN = CARVE_OVERLAP + 4;

constexpr std::size_t SIGNATURE_COUNT = std::size(CARVING_SIGNATURES);
constexpr std::size_t PATTERN_COUNT = SIGNATURE_COUNT + std::size(STRUCTURE_MARKERS);

std::string_view pattern(std::size_t index)
{
    return index < SIGNATURE_COUNT ? CARVING_SIGNATURES[index].header
                                   : STRUCTURE_MARKERS[index - SIGNATURE_COUNT].marker;
}

// What one footer search left behind for its signature: no footer starts in
// [from, clean_to), and when `found` is set the first one at or after
// `from` starts there. Headers come in rising order, so later searches
// continue where earlier ones stopped instead of reading the same bytes.
struct FooterMemo {
    bool valid = false;
    std::uint64_t from = 0;
    std::uint64_t clean_to = 0;
    std::optional<std::uint64_t> found;
};

// Sixteen bytes compared at once, as the compiler's vector extension
// gives them on every target (SSE2 on x86-64, NEON on ARM).
constexpr std::size_t LANES = 16;
using Lanes = unsigned char __attribute__((vector_size(LANES)));
using LaneMask = signed char __attribute__((vector_size(LANES)));

struct Recorded {
    std::string extension;
    std::uint64_t offset = 0;
};

class Carver {
public:
    Carver(PositionalSource& source, std::uint64_t total, const CarveCallbacks& callbacks,
           const CarveLimits& limits)
        : source_(source), total_(total), known_end_(total), callbacks_(callbacks), limits_(limits)
    {
        for (std::size_t p = 0; p < PATTERN_COUNT; ++p) {
            const std::string_view text = pattern(p);
            by_first_byte_[static_cast<unsigned char>(text[0])].push_back(p);
            const unsigned key = pair_key(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]));
            pair_starts_[key / 64] |= std::uint64_t{1} << (key % 64);
            const auto first = static_cast<unsigned char>(text[0]);
            const auto second = static_cast<unsigned char>(text[1]);
            pair_lanes_[p] = PairLanes{Lanes{} + first, Lanes{} + second};
        }
    }

    CarveResult run();

private:
    void search_block(std::uint64_t new_data_start);
    bool add(CarvedItem item);
    bool recorded_before(std::string_view extension, std::uint64_t offset) const;
    CarvedItem measure_by_footer(std::size_t signature, std::uint64_t start);
    std::span<const std::byte> view(std::uint64_t position, std::uint64_t want);
    std::size_t read_upto(std::uint64_t position, std::span<std::byte> into);

    PositionalSource& source_;
    std::uint64_t total_;
    std::uint64_t known_end_; // lowered when the source turns out shorter than the total
    const CarveCallbacks& callbacks_;
    const CarveLimits& limits_;

    static unsigned pair_key(unsigned char first, unsigned char second) { return first | (second << 8U); }

    std::array<std::vector<std::size_t>, 256> by_first_byte_;
    // One bit for each pair of bytes that starts a header or marker: on
    // most data the search looks at nothing more.
    std::array<std::uint64_t, 65536 / 64> pair_starts_{};
    // Each pattern's first and second byte in every lane.
    struct PairLanes {
        Lanes first;
        Lanes second;
    };
    std::array<PairLanes, PATTERN_COUNT> pair_lanes_;
    std::vector<std::byte> data_; // the last bytes of the previous block, then this block
    std::uint64_t data_start_ = 0;
    std::vector<std::byte> scratch_;
    std::array<FooterMemo, SIGNATURE_COUNT> memos_;
    std::vector<Recorded> previous_; // items near the previous block's end
    std::vector<Recorded> current_;
    CarveResult result_;
};

CarveResult Carver::run()
{
    // One allocation for the whole run: a block and the bytes kept before it.
    data_.reserve(static_cast<std::size_t>(std::min(total_, CARVE_BLOCK_SIZE) + CARVE_OVERLAP));
    std::uint64_t offset = 0;
    while (offset < total_) {
        if (callbacks_.checkpoint) {
            callbacks_.checkpoint();
        }
        const std::size_t tail = std::min<std::size_t>(data_.size(), CARVE_OVERLAP);
        if (tail > 0) {
            std::memmove(data_.data(), data_.data() + data_.size() - tail, tail);
        }
        const auto want = static_cast<std::size_t>(std::min(CARVE_BLOCK_SIZE, total_ - offset));
        data_.resize(tail + want);
        const std::size_t got = source_.read_at(offset, std::span(data_.data() + tail, want));
        if (got == 0) {
            known_end_ = std::min(known_end_, offset);
            break;
        }
        data_.resize(tail + got);
        data_start_ = offset - tail;
        // The system reads the next block while this one is searched.
        if (offset + got < total_) {
            source_.prefetch(offset + got, std::min(CARVE_BLOCK_SIZE, total_ - offset - got));
        }

        search_block(offset);
        offset += got;
        result_.bytes_read = offset;
        if (result_.item_limit_reached) {
            break;
        }
        if (callbacks_.progress) {
            callbacks_.progress(std::min(offset, total_), total_);
        }

        const std::uint64_t keep_from = offset > REMEMBERED_SPAN ? offset - REMEMBERED_SPAN : 0;
        std::erase_if(previous_, [&](const Recorded& r) { return r.offset < keep_from; });
        for (auto& r : current_) {
            if (r.offset >= keep_from) {
                previous_.push_back(std::move(r));
            }
        }
        current_.clear();
    }
    return std::move(result_);
}

void Carver::search_block(std::uint64_t new_data_start)
{
    // One pass over the data finds every header and marker; the results are
    // then taken pattern by pattern in table order. A match resumes the
    // search for its pattern just after the matched bytes.
    std::array<std::vector<std::uint32_t>, PATTERN_COUNT> hits;
    std::array<std::size_t, PATTERN_COUNT> next_allowed{};
    const std::size_t size = data_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
    const auto consider = [&](std::size_t i) {
        const unsigned key = pair_key(bytes[i], bytes[i + 1]);
        if ((pair_starts_[key / 64] & (std::uint64_t{1} << (key % 64))) == 0) {
            return;
        }
        for (const std::size_t p : by_first_byte_[bytes[i]]) {
            const std::string_view text = pattern(p);
            if (i >= next_allowed[p] && text.size() <= size - i
                && std::memcmp(bytes + i, text.data(), text.size()) == 0) {
                hits[p].push_back(static_cast<std::uint32_t>(i));
                next_allowed[p] = i + text.size();
            }
        }
    };
    // Sixteen positions at a time: a lane is set where a pattern's first
    // two bytes stand, which on most data is none of them. Every pattern is
    // longer than two bytes, so none starts at the last byte.
    std::size_t i = 0;
    for (; i + LANES + 1 <= size; i += LANES) {
        Lanes first;
        Lanes second;
        std::memcpy(&first, bytes + i, LANES);
        std::memcpy(&second, bytes + i + 1, LANES);
        LaneMask found{};
        for (const PairLanes& pair : pair_lanes_) {
            found |= (first == pair.first) & (second == pair.second);
        }
        std::uint64_t halves[2];
        std::memcpy(halves, &found, LANES);
        if ((halves[0] | halves[1]) != 0) {
            for (std::size_t j = i; j < i + LANES; ++j) {
                consider(j);
            }
        }
    }
    for (; i + 1 < size; ++i) {
        consider(i);
    }

    for (std::size_t s = 0; s < SIGNATURE_COUNT; ++s) {
        const auto extension = CARVING_SIGNATURES[s].extension;
        for (const std::uint32_t i : hits[s]) {
            const std::uint64_t at = data_start_ + i;
            if (at < new_data_start && recorded_before(extension, at)) {
                continue;
            }
            if (!add(measure_by_footer(s, at))) {
                return;
            }
        }
    }

    const CarveRead read = [this](std::uint64_t position, std::span<std::byte> into) {
        return read_upto(position, into);
    };
    for (std::size_t m = 0; m < std::size(STRUCTURE_MARKERS); ++m) {
        const auto& marker = STRUCTURE_MARKERS[m];
        for (const std::uint32_t i : hits[SIGNATURE_COUNT + m]) {
            const std::uint64_t at = data_start_ + i;
            if (at < marker.start_before_marker) {
                continue; // would start before the image
            }
            const std::uint64_t start = at - marker.start_before_marker;
            const auto measured =
                measure_structure(marker.kind, static_cast<std::int64_t>(start), total_, read);
            if (!measured.complete
                || (start < new_data_start && recorded_before(measured.extension, start))) {
                continue;
            }
            if (!add(CarvedItem{start, measured.length, measured.extension, true, false})) {
                return;
            }
        }
    }
}

bool Carver::add(CarvedItem item)
{
    const std::uint64_t block_end = data_start_ + data_.size();
    if (item.offset + REMEMBERED_SPAN >= block_end) {
        current_.push_back(Recorded{item.extension, item.offset});
    }
    result_.items.push_back(std::move(item));
    if (result_.items.size() >= limits_.max_items) {
        result_.item_limit_reached = true;
        return false;
    }
    return true;
}

bool Carver::recorded_before(std::string_view extension, std::uint64_t offset) const
{
    return std::any_of(previous_.begin(), previous_.end(), [&](const Recorded& r) {
        return r.offset == offset && r.extension == extension;
    });
}

CarvedItem Carver::measure_by_footer(std::size_t index, std::uint64_t start)
{
    const auto& signature = CARVING_SIGNATURES[index];
    const std::string_view footer = signature.footer;
    const std::uint64_t left = total_ - start;
    const std::uint64_t limit = limits_.footer_length_limit.value_or(signature.length_limit);
    std::uint64_t end = start + std::min(limit, left);

    FooterMemo& memo = memos_[index];
    if (!memo.valid || start < memo.from || (memo.found && *memo.found < start)
        || (!memo.found && memo.clean_to < start)) {
        memo = FooterMemo{true, start, start, std::nullopt};
    }

    while (!memo.found) {
        end = std::min(end, known_end_);
        const std::uint64_t from = memo.clean_to;
        if (from >= end || end - from < footer.size()) {
            break;
        }
        const auto chunk = view(from, std::min(FOOTER_READ_SIZE, end - from));
        if (chunk.size() < footer.size()) {
            continue; // the view lowered known_end_; the next turn stops
        }
        const auto* first = reinterpret_cast<const unsigned char*>(chunk.data());
        const std::size_t last_start = chunk.size() - footer.size();
        const auto head = static_cast<unsigned char>(footer[0]);
        for (std::size_t i = 0; i <= last_start;) {
            const void* hit = std::memchr(first + i, head, last_start + 1 - i);
            if (hit == nullptr) {
                break;
            }
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - first);
            if (std::memcmp(first + i, footer.data(), footer.size()) == 0) {
                memo.found = from + i;
                break;
            }
            ++i;
        }
        if (!memo.found) {
            memo.clean_to = from + last_start + 1;
        }
    }
    end = std::min(end, known_end_);

    CarvedItem item{start, end - start, std::string(signature.extension), false, true};
    if (memo.found && *memo.found + footer.size() <= end) {
        const std::uint64_t length =
            *memo.found + footer.size() - start + signature.bytes_after_footer;
        item.complete = length <= left;
        item.length = std::min(length, left);
    }
    return item;
}

std::span<const std::byte> Carver::view(std::uint64_t position, std::uint64_t want)
{
    const std::uint64_t data_end = data_start_ + data_.size();
    // Served from the block in memory unless only a sliver of it is left,
    // which is too short to hold a footer.
    if (position >= data_start_ && position < data_end
        && data_end - position >= std::min<std::uint64_t>(want, 64)) {
        const auto at = static_cast<std::size_t>(position - data_start_);
        return std::span<const std::byte>(data_).subspan(
            at, static_cast<std::size_t>(std::min(want, data_end - position)));
    }
    scratch_.resize(static_cast<std::size_t>(std::min(want, FOOTER_READ_SIZE)));
    const std::size_t got = source_.read_at(position, scratch_);
    if (got < scratch_.size()) {
        known_end_ = std::min(known_end_, position + got);
    }
    return std::span<const std::byte>(scratch_.data(), got);
}

std::size_t Carver::read_upto(std::uint64_t position, std::span<std::byte> into)
{
    if (position >= known_end_) {
        return 0;
    }
    if (into.size() > known_end_ - position) {
        into = into.first(static_cast<std::size_t>(known_end_ - position));
    }
    const std::uint64_t data_end = data_start_ + data_.size();
    if (position >= data_start_ && into.size() <= data_end - std::min(data_end, position)) {
        std::memcpy(into.data(), data_.data() + (position - data_start_), into.size());
        return into.size();
    }
    return source_.read_at(position, into);
}

} // namespace

CarveResult carve(PositionalSource& source, std::uint64_t total, const CarveCallbacks& callbacks,
                  const CarveLimits& limits)
{
    return Carver(source, total, callbacks, limits).run();
}

} // namespace tsvo
