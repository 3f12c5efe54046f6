/*
 * Text helpers for caseless matching, code point ordering and counting, number grouping and title
 * case, none of which depends on the user's locale. QString stores UTF-16, so the functions that
 * deal in code points treat surrogate pairs specially. Each returns a new value and leaves its
 * argument unchanged.
 */
#include "core/text.hpp"

#include <algorithm>
#include <string>

#include <QList>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tsvo {

QString casefold(const QString& text)
{
    // ASCII folds to its lower case; most names are ASCII.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    // One unit of 0x80 or more sends the whole text to ICU. An empty text passes this test and
    // comes back empty.
    if (std::all_of(units, units + text.size(), [](char16_t unit) { return unit < 0x80; })) {
        QString folded = text;
        // The non-const data() detaches the copy from the shared buffer, so the writes below do
        // not reach the caller's string.
        char16_t* out = reinterpret_cast<char16_t*>(folded.data());
        for (qsizetype i = 0; i < folded.size(); ++i) {
            if (out[i] >= u'A' && out[i] <= u'Z') {
                out[i] = static_cast<char16_t>(out[i] + (u'a' - u'A'));
            }
        }
        return folded;
    }
    icu::UnicodeString folded(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // The length comes from the folded string because folding can lengthen text: "ß" becomes "ss".
    return QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length());
}

namespace {

// Moves surrogates (D800..DFFF) above E000..FFFF so that comparing the
// adjusted UTF-16 units orders strings by code point.
char16_t code_point_order_unit(char16_t unit)
{
    // E000..FFFF moves down to D800..F7FF and surrogates move up to F800..FFFF. Thus U+FFFF
    // becomes F7FF and sorts before U+10000, whose first unit D800 becomes F800.
    if (unit >= 0xD800) {
        if (unit >= 0xE000) {
            return static_cast<char16_t>(unit - 0x800);
        }
        return static_cast<char16_t>(unit + 0x2000);
    }
    return unit;
}

} // namespace

int compare_code_points(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* left = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* right = reinterpret_cast<const char16_t*>(b.utf16());
    for (qsizetype i = 0; i < common; ++i) {
        if (left[i] != right[i]) {
            // The first differing unit decides, so only this pair needs adjusting.
            return code_point_order_unit(left[i]) < code_point_order_unit(right[i]) ? -1 : 1;
        }
    }
    // With no difference in the common part, the shorter string sorts first.
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool code_point_less(const QString& a, const QString& b)
{
    return compare_code_points(a, b) < 0;
}

QString format_thousands(std::int64_t value)
{
    // Work on the unsigned magnitude so the smallest int64 has no overflow.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0) {
        grouped.push_back('-');
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three. For 1234567 that is at i
        // = 1 (six left) and i = 4 (three left); i > 0 prevents a leading comma in 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return QString::fromLatin1(grouped.data(), static_cast<qsizetype>(grouped.size()));
}

qsizetype code_point_count(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the second half of a proper pair is skipped; an unpaired surrogate counts as one.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++count;
        }
    }
    return count;
}

QString title_case(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool after_letter = false;
    // Works on whole code points, so letters above U+FFFF are classified and cased correctly.
    for (const char32_t code_point : text.toUcs4()) {
        const bool letter = QChar::isLetter(code_point);
        const char32_t cased = !letter ? code_point
                               : after_letter ? QChar::toLower(code_point)
                                              : QChar::toTitleCase(code_point);
        result.append(QString::fromUcs4(&cased, 1));
        // Digits are non-letters too, so "2nd" becomes "2Nd".
        after_letter = letter;
    }
    return result;
}

} // namespace tsvo
