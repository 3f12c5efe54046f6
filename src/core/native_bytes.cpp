/*
 * Converts between raw bytes and text without losing bytes that are not UTF-8. One validator,
 * sequence_length, decides what is well formed; decode copies the valid runs and passes each
 * remaining byte to a callback, which writes it either for reading or as a lone low surrogate.
 * native_bytes walks the text the other way and turns those surrogates back into single bytes.
 */
#include "core/native_bytes.hpp"

#include <cstdint>

namespace tsvo {

namespace {

// Length of the well-formed UTF-8 sequence starting at bytes[at], or 0 when
// the byte there does not start one.
std::size_t sequence_length(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms, and continuation
    // bytes (0x80 to 0xBF) cannot start a sequence; both end in the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off at the end of the input is never read past
    // it.
    if (bytes.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 AF passes the loop but gives code 0x2F,
    // which is below 0x800 and so overlong.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

// Decodes the well-formed runs and hands every other byte to `stray`.
template <typename Stray>
QString decode(std::string_view bytes, Stray stray)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t run_start = 0;
    std::size_t at = 0;
    const auto close_run = [&] {
        text += QString::fromUtf8(bytes.data() + run_start, static_cast<qsizetype>(at - run_start));
    };
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        // The pending valid run must be written before the stray byte to keep the order. Only one
        // byte is then skipped, so a sequence starting at the very next byte is still recognised.
        close_run();
        stray(text, static_cast<unsigned char>(bytes[at]));
        run_start = ++at;
    }
    close_run();
    return text;
}

// Bytes below 0x80 are always valid on their own, so stray bytes map only to U+DC80 to U+DCFF, the
// range native_bytes looks for.
constexpr char16_t ESCAPED_BYTE_BASE = 0xDC00;

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

QString readable_bytes(std::string_view bytes)
{
    return decode(bytes, [](QString& text, unsigned char byte) {
        text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    });
}

QString text_from_native_bytes(std::string_view bytes)
{
    return decode(bytes, [](QString& text, unsigned char byte) {
        text += QChar(static_cast<char16_t>(ESCAPED_BYTE_BASE + byte));
    });
}

std::string native_bytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    qsizetype run_start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A proper pair is skipped whole. U+1F480 is stored as D83D DC80, and its second half
        // would otherwise be taken for the escaped byte 0x80.
        const bool high = QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (high) {
            ++i;
            continue;
        }
        if (unit >= ESCAPED_BYTE_BASE + 0x80 && unit <= ESCAPED_BYTE_BASE + 0xFF) {
            bytes += text.mid(run_start, i - run_start).toStdString();
            bytes.push_back(static_cast<char>(unit - ESCAPED_BYTE_BASE));
            run_start = i + 1;
        }
    }
    bytes += text.mid(run_start).toStdString();
    return bytes;
}

} // namespace tsvo
