#include "services/wave_header.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "services/header_reader.hpp"

namespace tsvo {

namespace {

constexpr std::uint16_t FORMAT_PCM = 0x0001;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr std::size_t BASIC_FORMAT_SIZE = 16;
constexpr std::size_t EXTENSIBLE_FORMAT_SIZE = 40;
constexpr std::size_t SUB_FORMAT_OFFSET = 24;
// The header region read in one go; chunks beyond it (after a large "bext"
// or "JUNK") are reached by one read each.
constexpr std::size_t HEAD_BYTES = 64 * 1024;
// The most chunks looked at before "data". Real headers have a handful
// ("fmt ", "bext", "LIST", "iXML", "JUNK", ...).
constexpr std::size_t MAX_CHUNKS = 64;
constexpr std::string_view NO_CHUNK_ID{"\0\0\0\0", 4};
// KSDATAFORMAT_SUBTYPE_PCM as it is laid out in the file.
constexpr std::string_view PCM_SUB_FORMAT{"\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16};

std::uint32_t le16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
           | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

struct FormatChunk {
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t sample_width_bytes = 0;
};

std::optional<FormatChunk> parse_format(const std::string& body)
{
    if (body.size() < BASIC_FORMAT_SIZE) {
        return std::nullopt;
    }
    const std::uint32_t tag = le16(body, 0);
    if (tag != FORMAT_PCM && tag != FORMAT_EXTENSIBLE) {
        return std::nullopt;
    }
    if (tag == FORMAT_EXTENSIBLE
        && (body.size() < EXTENSIBLE_FORMAT_SIZE
            || std::string_view(body).substr(SUB_FORMAT_OFFSET, PCM_SUB_FORMAT.size()) != PCM_SUB_FORMAT)) {
        return std::nullopt;
    }
    const FormatChunk format{le16(body, 2), le32(body, 4), (le16(body, 14) + 7) / 8};
    if (format.channels == 0 || format.sample_width_bytes == 0) {
        return std::nullopt;
    }
    return format;
}

// The file's first HEAD_BYTES, read once, with reads beyond them going to
// the file.
class HeaderWindow {
public:
    explicit HeaderWindow(const HeaderReader& file) : file_(file), head_(file.read(0, HEAD_BYTES)) {}

    std::string read(std::uint64_t offset, std::size_t size) const
    {
        if (offset + size <= head_.size()) {
            return head_.substr(offset, size);
        }
        if (head_.size() < HEAD_BYTES) {
            // The whole file is in the window.
            return offset < head_.size() ? head_.substr(offset) : std::string();
        }
        return file_.read(offset, size);
    }

private:
    const HeaderReader& file_;
    const std::string head_;
};

} // namespace

std::optional<WaveFormat> read_wave_format(const std::filesystem::path& path)
{
    const HeaderReader file(path);
    const HeaderWindow header(file);
    const std::string riff = header.read(0, 12);
    if (riff.size() < 12 || riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    std::optional<FormatChunk> format;
    std::uint64_t offset = 12;
    // Bounded whatever the file holds: a pre-allocated or damaged recording
    // is a valid RIFF header followed by zeros, which would otherwise be
    // walked eight bytes at a time to the end of the file.
    for (std::size_t walked = 0; walked < MAX_CHUNKS; ++walked) {
        const std::string chunk_header = header.read(offset, 8);
        if (chunk_header.size() < 8) {
            return std::nullopt;   // the file ended before a data chunk
        }
        const std::string_view id = std::string_view(chunk_header).substr(0, 4);
        if (id == NO_CHUNK_ID) {
            return std::nullopt;   // zeros where a chunk should start
        }
        const std::uint32_t size = le32(chunk_header, 4);
        const std::uint64_t body = offset + 8;
        if (id == "fmt ") {
            // A later format chunk replaces an earlier one.
            format = parse_format(header.read(body, std::min<std::size_t>(size, EXTENSIBLE_FORMAT_SIZE)));
            if (!format) {
                return std::nullopt;
            }
        } else if (id == "data") {
            if (!format) {
                return std::nullopt;
            }
            const std::uint64_t frame_bytes =
                static_cast<std::uint64_t>(format->channels) * format->sample_width_bytes;
            return WaveFormat{format->channels, format->sample_rate, format->sample_width_bytes,
                              static_cast<std::int64_t>(size / frame_bytes)};
        }
        offset = body + size + (size & 1U);
    }
    return std::nullopt;   // too many chunks before the samples for a header
}

} // namespace tsvo
