/*
 * Picks the items of an operation that an undo should touch. The scope text is first reduced to
 * one of three reaches, with department treated just like folder. Paths and selector are then
 * compared with their case folded, and an empty choice is refused instead of returned.
 */
#include "services/rename/rollback_scope.hpp"

#include "core/text.hpp"

namespace tsvo::rename {

namespace {

enum class Reach { everything, file, folder };

Reach reach_of(const QString& scope)
{
    const QString key = casefold(scope.trimmed());
    if (key == QStringLiteral("project") || key == QStringLiteral("entire_project")) {
        return Reach::everything;
    }
    if (key == QStringLiteral("file")) {
        return Reach::file;
    }
    if (key == QStringLiteral("folder") || key == QStringLiteral("department")) {
        return Reach::folder;
    }
    throw UnsafeFileOperationError("Rollback scope must be File, Folder, Department, or Project.");
}

QString trimmed_selector(const QString& selector)
{
    QString text = selector.trimmed();
    // All slashes at the ends go, not just one: "//DAY1/" becomes "day1".
    while (text.startsWith(QLatin1Char('/'))) {
        text.remove(0, 1);
    }
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return casefold(text);
}

} // namespace

std::vector<OperationItem> choose_scope_items(const std::vector<OperationItem>& items, const QString& scope,
                                              const std::optional<QString>& selector)
{
    const Reach reach = reach_of(scope);
    std::vector<OperationItem> chosen;
    if (reach == Reach::everything) {
        chosen = items;
    } else {
        const QString wanted = selector ? trimmed_selector(*selector) : QString();
        // A selector that is absent, blank or made of slashes alone ends up empty here and is
        // refused for the narrower scopes.
        if (wanted.isEmpty()) {
            throw UnsafeFileOperationError("Choose a file, folder, or department for rollback.");
        }
        // The closing slash keeps the folder "day1" from also taking "day10/a.mov".
        const QString folder = wanted + QLatin1Char('/');
        const auto matches = [&](const QString& path) {
            const QString folded = casefold(path);
            return reach == Reach::file ? folded == wanted : folded.startsWith(folder);
        };
        for (const OperationItem& item : items) {
            // Either end is enough, so a file moved into the folder is chosen as well as one moved
            // out of it.
            if (matches(item.source) || (item.target && matches(*item.target))) {
                chosen.push_back(item);
            }
        }
    }
    if (chosen.empty()) {
        throw NoMatchingChangesError();
    }
    return chosen;
}

} // namespace tsvo::rename
