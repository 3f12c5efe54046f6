/*
 * Splits a numbered file name into prefix, frame number, padding and extension with one shared
 * regular expression, and returns the parts as JSON.
 */
#include "services/image_sequence.hpp"

#include <cstdint>

#include <QRegularExpression>

#include "core/text.hpp"

namespace tsvo {

namespace {

const QRegularExpression& sequence_pattern()
{
    static const QRegularExpression pattern = [] {
        // The prefix is lazy and the digits must touch the last dot, so a longer run leaves its
        // surplus in the prefix: "a1234567890.exr" gives "a12", 34567890 and ".exr".
        QRegularExpression compiled(QStringLiteral("^(.*?)(\\d{3,8})(\\.[^.]+)$"),
                                    QRegularExpression::UseUnicodePropertiesOption);
        // Compiled now, so threads sharing it only ever read it.
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The value of a run of decimal digits of any script.
std::int64_t digits_value(const QString& digits)
{
    std::int64_t value = 0;
    // Goes by code points because a digit outside the BMP takes two UTF-16 units. The pattern's
    // eight digits at most keep the value below 100,000,000.
    for (const char32_t code_point : digits.toUcs4()) {
        value = value * 10 + QChar::digitValue(code_point);
    }
    return value;
}

} // namespace

nlohmann::ordered_json sequence_facts(const QString& file_name)
{
    const QRegularExpressionMatch match = sequence_pattern().match(file_name);
    if (!match.hasMatch()) {
        return nullptr;
    }
    const QString digits = match.captured(2);
    return nlohmann::ordered_json{
        {"extension", match.captured(3).toLower().toStdString()},
        {"frame", digits_value(digits)},
        {"padding", static_cast<std::int64_t>(code_point_count(digits))},
        {"prefix", match.captured(1).toStdString()},
    };
}

} // namespace tsvo
