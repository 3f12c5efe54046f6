/*
 * Decodes backslash escapes in one pass, copying anything that is not a complete escape unchanged.
 * Decoded bytes go straight to the result and are not scanned again, so a decoded backslash cannot
 * start another escape.
 */
#include "services/storage_devices/linux_text.hpp"

#include <cctype>

namespace tsvo {

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // std::tolower needs a value in unsigned char's range, which a negative char is not.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

std::string unescape_octal(const std::string& text)
{
    const auto octal = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '7'; };
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes first so that the three digits exist before they are read.
        if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Each digit holds three bits: \040 gives 0 + (4 << 3) + 0 = 32, a space.
            result += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
            continue;
        }
        result += text[i];
    }
    return result;
}

std::string unescape_hex(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = hex_digit(text[i + 2]);
            const int low = hex_digit(text[i + 3]);
            if (high >= 0 && low >= 0) {
                // \x2f gives (2 << 4) | 15 = 47, a slash.
                result += static_cast<char>((high << 4) | low);
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace tsvo
