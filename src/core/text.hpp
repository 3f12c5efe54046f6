#pragma once

#include <cstdint>

#include <QString>

namespace tsvo {

// Full Unicode case folding (ICU default folding): "Straße" and "STRASSE"
// both fold to "strasse", final sigma folds like sigma. For caseless
// comparison and search, not for display.
QString casefold(const QString& text);

// Orders two strings by Unicode code points: negative, zero or positive.
// Unlike QString's operator<, which compares UTF-16 units, characters above
// U+FFFF sort after U+E000..U+FFFF.
int compare_code_points(const QString& a, const QString& b);
bool code_point_less(const QString& a, const QString& b);

// Number of Unicode code points (a surrogate pair counts once), the length
// operator-facing limits are stated in.
qsizetype code_point_count(const QString& text);

// An integer with "," between groups of three digits, whatever the locale:
// 1234567 -> "1,234,567", -1000 -> "-1,000".
QString format_thousands(std::int64_t value);

// Every word capitalised: a letter is upper case when it follows a
// non-letter (or starts the text) and lower case otherwise.
// "after clone" -> "After Clone", "o'neil" -> "O'Neil".
QString title_case(const QString& text);

} // namespace tsvo
