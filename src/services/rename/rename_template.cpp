/*
 * Checks rename templates and renders base names from them. Checking and rendering find fields
 * with the same expression, so what passes the check is cut up in the same way later. The renderer
 * cuts the template once into literals and fields, then fills them in for each serial and date and
 * tidies the result with the separator. The check must come first, because a field unknown to the
 * rendering step is not refused there.
 */
#include "services/rename/rename_template.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <QRegularExpression>
#include <QStringList>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace tsvo::rename {

namespace {

// Each name here needs its own branch in field_value(), apart from "separator", which is what
// remains at its end. A name added here alone would render as the separator.
constexpr std::array<std::string_view, 11> FIELDS = {
    "project", "department", "camera", "scene", "shot", "take",
    "sequence", "custom", "date", "serial", "separator",
};

const QRegularExpression& field_expression()
{
    // Only lower-case letters and underscores make a field, so "{Serial}" and "{take2}" do not
    // match and are refused by check_template() for their braces.
    static const QRegularExpression expression(QStringLiteral("\\{([a-z_]+)\\}"));
    return expression;
}

bool is_field(const QString& name)
{
    return std::find(FIELDS.begin(), FIELDS.end(), name.toStdString()) != FIELDS.end();
}

QString field_value(const QString& field, const RenamePattern& pattern, std::int64_t serial, const QDate& today)
{
    if (field == u"project") return pattern.project_prefix;
    if (field == u"department") return pattern.department_prefix;
    if (field == u"camera") return pattern.camera_prefix;
    if (field == u"scene") return pattern.scene;
    if (field == u"shot") return pattern.shot;
    if (field == u"take") return pattern.take;
    if (field == u"sequence") return pattern.sequence;
    if (field == u"custom") return pattern.custom_text;
    if (field == u"date") return today.toString(QStringLiteral("yyyyMMdd"));
    if (field == u"serial") return format_serial(serial, pattern.padding);
    return effective_separator(pattern);
}

// Every run of back-to-back copies of the separator becomes one copy.
QString collapse_runs(const QString& text, const QString& separator)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // With "_" the text "A__B___C" becomes "A_B_C". Whole copies are matched: with "--" the
        // text "A---B" stays as it is, since one "-" is left after the first copy. The separator
        // must not be empty, or the inner loop would never advance; effective_separator() sees to
        // that.
        if (QStringView(text).mid(i).startsWith(separator)) {
            result += separator;
            i += separator.size();
            while (QStringView(text).mid(i).startsWith(separator)) {
                i += separator.size();
            }
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

QString strip_characters(const QString& text, const QString& characters)
{
    // The characters are taken as a set in no order: with "-_" the text "_-A-" becomes "A". A text
    // made up of them entirely becomes empty, as the two ends meet.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && characters.contains(text[first])) {
        ++first;
    }
    while (last > first && characters.contains(text[last - 1])) {
        --last;
    }
    return text.mid(first, last - first);
}

} // namespace

void check_template(const QString& name_template)
{
    QStringList unsupported;
    bool has_serial = false;
    QString without_fields = name_template;
    auto matches = field_expression().globalMatch(name_template);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (!is_field(name)) {
            // A field that is used twice is named once in the message.
            if (!unsupported.contains(name)) {
                unsupported.append(name);
            }
        } else if (name == u"serial") {
            has_serial = true;
        }
    }
    if (!unsupported.isEmpty()) {
        std::sort(unsupported.begin(), unsupported.end(), code_point_less);
        throw UnsafeFileOperationError(QStringLiteral("Unsupported rename field(s): ") +
                                       unsupported.join(QStringLiteral(", ")));
    }
    if (!has_serial) {
        throw UnsafeFileOperationError("The rename pattern must contain {serial}.");
    }
    // Every field is a supported one now; what braces remain belong to none.
    without_fields.remove(field_expression());
    // Removing the fields from "{{serial}}" leaves "{}", which is refused here although the
    // template does contain a serial.
    if (without_fields.contains(QLatin1Char('{')) || without_fields.contains(QLatin1Char('}'))) {
        throw UnsafeFileOperationError("The rename pattern contains braces that are not rename fields.");
    }
}

QString format_serial(std::int64_t serial, std::int64_t padding)
{
    // Clamping comes before the cast, so a huge padding cannot overflow the int. Padding 4 writes
    // 7 as "0007", and padding 0 counts as 1.
    const auto width = static_cast<int>(std::clamp<std::int64_t>(padding, 1, 12));
    return QString::number(serial).rightJustified(width, QLatin1Char('0'));
}

QString effective_separator(const RenamePattern& pattern)
{
    return pattern.separator.isEmpty() ? QStringLiteral("_") : pattern.separator;
}

BaseNameRenderer::BaseNameRenderer(const RenamePattern& pattern)
    : pattern_(pattern), separator_(effective_separator(pattern))
{
    // Marks the end of the template text already turned into segments. "A_{scene}_{serial}" gives
    // the literal "A_", the field scene, the literal "_" and the field serial.
    qsizetype copied = 0;
    auto matches = field_expression().globalMatch(pattern.name_template);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.capturedStart() > copied) {
            segments_.push_back({pattern.name_template.mid(copied, match.capturedStart() - copied), {}});
        }
        segments_.push_back({{}, match.captured(1)});
        copied = match.capturedEnd();
    }
    // The text after the last field, as in "{serial}_v1", is not reached by the loop and is added
    // here.
    if (copied < pattern.name_template.size()) {
        segments_.push_back({pattern.name_template.mid(copied), {}});
    }
}

QString BaseNameRenderer::render(std::int64_t serial, const QDate& today) const
{
    // Values are written as they are: one that looks like a field is never
    // substituted again.
    QString rendered;
    for (const Segment& segment : segments_) {
        rendered += segment.field.isEmpty() ? segment.literal : field_value(segment.field, pattern_, serial, today);
    }
    // Empty fields leave separators side by side or at the ends: "{project}_{scene}_{serial}"
    // without a scene gives "P__0001", which becomes "P_0001".
    return strip_characters(collapse_runs(rendered.trimmed(), separator_), separator_);
}

QString render_base_name(const RenamePattern& pattern, std::int64_t serial, const QDate& today)
{
    return BaseNameRenderer(pattern).render(serial, today);
}

} // namespace tsvo::rename
