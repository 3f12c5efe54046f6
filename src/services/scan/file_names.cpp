/*
 * Derives a file name's lower-cased extension into a caller-owned string.
 */
#include "services/scan/file_names.hpp"

#include <cstdint>

#include <QString>

namespace tsvo::scan {

void extension_of(std::string_view name, std::string& out)
{
    out.clear();
    std::size_t first = 0;
    while (first < name.size() && name[first] == '.') {
        ++first;
    }
    // For "..x", first is 2 and the last dot is at 1, so it counts as a leading dot and the result
    // stays empty. For ".a.b", first is 1 and the dot at 2 gives ".b".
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
        // Bytes are folded by hand, so the locale has no influence.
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
