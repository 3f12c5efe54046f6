#pragma once

#include <string>

namespace tsvo {

// Escapes Linux uses in the names it lists, undone.

// "\040" and the like (octal, as /proc/self/mountinfo writes space, tab,
// newline and backslash) back to the byte.
std::string unescape_octal(const std::string& text);

// "\x20" and the like (hexadecimal, as udev writes /dev/disk/by-label
// names) back to the byte.
std::string unescape_hex(const std::string& text);

} // namespace tsvo
