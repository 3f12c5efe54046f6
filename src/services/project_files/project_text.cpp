#include "services/project_files/project_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

#include <zlib.h>

#include "utilities/file_descriptor.hpp"

namespace tsvo::project_files {

namespace {

// Files are read and decoded this much at a time.
constexpr std::size_t READ_BLOCK = 4 * 1024 * 1024;


bool is_gzip(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

} // namespace

// Calls `sink` with successive blocks of the file's first `limit` bytes,
// after `opened` with the size the file has. False when it is not a
// regular file (judged after opening without blocking, so a FIFO cannot
// hold the open) or a read fails.
bool read_leading_blocks(const std::filesystem::path& path, std::size_t limit,
                         const std::function<void(std::size_t size)>& opened,
                         const std::function<void(std::string_view block)>& sink)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    opened(std::min(limit, static_cast<std::size_t>(status.st_size)));
    std::string block(std::min<std::size_t>(limit, READ_BLOCK), '\0');
    std::size_t total = 0;
    while (total < limit) {
        const ssize_t got = ::read(fd.get(), block.data(), std::min(block.size(), limit - total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
        sink(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    return true;
}

std::optional<std::string> read_leading_bytes(const std::filesystem::path& path, std::size_t limit)
{
    std::string bytes;
    const bool read = read_leading_blocks(
        path, limit, [&](std::size_t size) { bytes.reserve(size); },
        [&](std::string_view block) { bytes.append(block); });
    return read ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
}

std::optional<std::string> gunzip_bounded(const std::string& bytes, std::size_t limit)
{
    if (!is_gzip(bytes)) {
        return std::nullopt;
    }
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    std::string text;
    std::size_t consumed = 0;
    char buffer[65536];
    bool complete = false;   // every member ended where the data ends
    while (text.size() < limit) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
        stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size() - consumed, 1u << 30));
        const std::size_t offered = stream.avail_in;
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        consumed += offered - stream.avail_in;
        const std::size_t produced = sizeof buffer - stream.avail_out;
        text.append(buffer, std::min(produced, limit - text.size()));
        if (result == Z_STREAM_END) {
            if (consumed == bytes.size()) {
                complete = true;
                break;
            }
            // Another member follows, or the data is damaged.
            if (!is_gzip(bytes.substr(consumed, 2)) || inflateReset(&stream) != Z_OK) {
                break;
            }
            continue;
        }
        if (result != Z_OK || (produced == 0 && consumed == bytes.size())) {
            break;   // damaged, or cut short
        }
    }
    inflateEnd(&stream);
    // Text that reached the limit is analysed from its beginning, like a
    // raw file beyond the limit; anything else that failed keeps the raw bytes.
    if (complete || text.size() >= limit) {
        return text;
    }
    return std::nullopt;
}

void DroppingDecoder::feed(std::string_view bytes, bool last, QString& text)
{
    std::string joined;
    if (!carry_.empty()) {
        joined = carry_ + std::string(bytes);
        bytes = joined;
        carry_.clear();
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            ++i;   // a stray continuation byte or an invalid lead
            continue;
        }
        if (i + static_cast<std::size_t>(length) > size) {
            if (!last) {
                // Its continuation may come with the next block.
                carry_.assign(bytes.substr(i));
                return;
            }
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = data[i + static_cast<std::size_t>(k)];
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            ++i;
            continue;
        }
        const char32_t one[1] = {code};
        text.append(QString::fromUcs4(one, 1));
        i += static_cast<std::size_t>(length);
    }
}

QString decode_dropping_invalid(const std::string& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    DroppingDecoder().feed(bytes, true, text);
    return text;
}

QString read_leading_text(const std::filesystem::path& path, std::size_t limit)
{
    QString text;
    DroppingDecoder decoder;
    const bool read = read_leading_blocks(
        path, limit, [&](std::size_t size) { text.reserve(static_cast<qsizetype>(size)); },
        [&](std::string_view block) { decoder.feed(block, false, text); });
    if (!read) {
        return {};
    }
    decoder.feed({}, true, text);
    return text;
}

QString read_project_text(const std::filesystem::path& path)
{
    const auto start = read_leading_bytes(path, 2);
    if (!start || !is_gzip(*start)) {
        // Decoded a block at a time: the raw bytes are never held whole.
        return read_leading_text(path);
    }
    const auto bytes = read_leading_bytes(path);
    if (!bytes) {
        return {};
    }
    if (const auto inflated = gunzip_bounded(*bytes)) {
        return decode_dropping_invalid(*inflated);
    }
    return decode_dropping_invalid(*bytes);
}

} // namespace tsvo::project_files
