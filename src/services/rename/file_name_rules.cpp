/*
 * Judges a proposed file name by a chain of checks and returns the message of the first one that
 * fails. The helpers see the trimmed name, so the verdict covers that text and not the blanks
 * around it. The order of the checks decides which message a name with several problems gets.
 */
#include "services/rename/file_name_rules.hpp"

#include <QRegularExpression>

namespace tsvo::rename {

namespace {

constexpr qsizetype MAX_NAME_BYTES = 240;

bool has_path_character(const QString& name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name) {
        if (forbidden.contains(c)) {
            return true;
        }
    }
    return false;
}

bool has_control_character(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 32) {
            return true;
        }
    }
    return false;
}

bool is_windows_reserved(const QString& name)
{
    // Every reserved name is three or four letters long before its first
    // dot and begins with one of these letters; most names leave here.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // Only the part before the first dot counts: `con.tar.gz` has a stem of 3 and goes on to the
    // pattern, `COM10` has 5 and is not reserved.
    const qsizetype stem = dot < 0 ? name.size() : dot;
    // The length test comes first, so name[0] is not read from an empty name.
    if (stem < 3 || stem > 4 || !QStringLiteral("CcPpAaNnLl").contains(name[0])) {
        return false;
    }
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    return reserved.match(name).hasMatch();
}

} // namespace

std::optional<QString> file_name_problem(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == u"." || trimmed == u"..") {
        return QStringLiteral("Enter a valid file name.");
    }
    if (has_path_character(trimmed)) {
        return QStringLiteral("The name contains unsupported path characters.");
    }
    if (trimmed.endsWith(QLatin1Char(' ')) || trimmed.endsWith(QLatin1Char('.')) || has_control_character(trimmed)) {
        return QStringLiteral("The name is not portable across workstations.");
    }
    if (is_windows_reserved(trimmed)) {
        return QStringLiteral("This name is reserved by Windows.");
    }
    // The limit counts encoded bytes, not characters: 120 two-byte letters just fit, 121 make 242
    // and fail.
    if (trimmed.toUtf8().size() > MAX_NAME_BYTES) {
        return QStringLiteral("The file name is too long for safe interchange.");
    }
    return std::nullopt;
}

} // namespace tsvo::rename
