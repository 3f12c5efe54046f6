/*
 * Turns an operator's text into a ConflictPolicy by normalising it once and comparing it with four
 * fixed spellings.
 */
#include "services/recovery/restore_policy.hpp"

#include "core/text.hpp"

namespace tsvo::recovery {

std::optional<ConflictPolicy> conflict_policy_from_text(const QString& text)
{
    // Each inner blank becomes its own underscore, so two blanks give "rename__automatically",
    // which matches nothing.
    const QString folded = casefold(text.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (folded == QLatin1String("cancel")) {
        return ConflictPolicy::cancel;
    }
    if (folded == QLatin1String("skip")) {
        return ConflictPolicy::skip;
    }
    if (folded == QLatin1String("rename_automatically")) {
        return ConflictPolicy::rename_automatically;
    }
    if (folded == QLatin1String("overwrite")) {
        return ConflictPolicy::overwrite;
    }
    return std::nullopt;
}

} // namespace tsvo::recovery
