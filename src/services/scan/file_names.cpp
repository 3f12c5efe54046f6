#include "services/scan/file_names.hpp"

#include <cstdint>

#include <QString>

namespace tsvo::scan {

bool is_valid_utf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        std::uint32_t code = 0;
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
            return false;
        }
        if (end - p < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            const unsigned char next = p[i];
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        if (overlong || surrogate || code > 0x10FFFF) {
            return false;
        }
        p += length;
    }
    return true;
}

void extension_of(std::string_view name, std::string& out)
{
    out.clear();
    std::size_t first = 0;
    while (first < name.size() && name[first] == '.') {
        ++first;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < first) {
        return;
    }
    const std::string_view suffix = name.substr(dot);
    bool ascii = true;
    for (const char c : suffix) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        out.assign(suffix);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return;
    }
    // Full Unicode lower-casing for the rare non-ASCII extension.
    out = QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size())).toLower().toStdString();
}

} // namespace tsvo::scan
