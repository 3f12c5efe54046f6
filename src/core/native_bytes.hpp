#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace tsvo {

// File names and command-line arguments are bytes on this platform; most
// are UTF-8, but nothing guarantees it. These helpers keep such bytes
// faithful where the rest of the program works with text.

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as text for an operator to read: well-formed UTF-8 decoded,
// every other byte written as "\xNN" (two lower-case hexadecimal digits).
// Not reversible; for messages and events only.
QString readable_bytes(std::string_view bytes);

// Reversible text for native bytes: well-formed UTF-8 decoded, every other
// byte N kept as the lone surrogate U+DC00 + N, which well-formed text can
// never contain. native_bytes() gives back the exact bytes.
QString text_from_native_bytes(std::string_view bytes);
std::string native_bytes(const QString& text);

} // namespace tsvo
