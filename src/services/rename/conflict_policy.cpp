/*
 * Decides what a rename batch does about the conflicts its preview found. A policy text is parsed
 * first; untolerated_conflicts then tells what the policy does not accept, and select_items gives
 * the items to work on. For automatic renaming, resolve_automatic_names replaces taken names and
 * judges the changed ones again. Conflicts are plain texts compared exactly, so the spellings here
 * must match those the preview writes.
 */
#include "services/rename/conflict_policy.hpp"

#include <algorithm>

#include <QSet>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/rename/file_name_rules.hpp"
#include "services/rename/relative_paths.hpp"
#include "services/scan/file_names.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo::rename {

namespace {

// Counted in UTF-8 bytes of the project-relative path, not in characters: "é" counts as 2.
constexpr qsizetype MAX_RELATIVE_PATH_BYTES = 1000;

// Something other than the item's own file is at `name` beside it.
bool taken_by_another_file(const std::filesystem::path& project_root, const RenamePreviewItem& item,
                           const QString& name)
{
    const std::filesystem::path source = project_root / native_bytes(item.source_relative);
    // The item's own file is passed along so that it does not block its own new name.
    return holds_another_file(source.parent_path() / native_bytes(name), source);
}

QString with_counter(const QString& name, int counter)
{
    const QString extension = QString::fromStdString(scan::extension_of(name.toStdString()));
    const QString stem = name.left(name.size() - extension.size());
    // The counter is padded to two digits but not cut: "shot.mov" gives "shot_03.mov" for 3 and
    // "shot_100.mov" for 100.
    return stem + QLatin1Char('_') + QString::number(counter).rightJustified(2, QLatin1Char('0')) + extension;
}

} // namespace

ConflictPolicy parse_conflict_policy(const QString& text)
{
    // Brings labels and stored names to one form: " Rename Automatically " becomes
    // "rename_automatically". An empty or unknown text matches nothing and throws.
    const QString normalised = casefold(text.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (normalised == u"cancel") return ConflictPolicy::cancel;
    if (normalised == u"skip") return ConflictPolicy::skip;
    if (normalised == u"overwrite") return ConflictPolicy::overwrite;
    if (normalised == u"rename_automatically") return ConflictPolicy::rename_automatically;
    throw UnsafeFileOperationError("Choose Skip, Overwrite, Rename Automatically, or Cancel.");
}

QString policy_name(ConflictPolicy policy)
{
    switch (policy) {
    case ConflictPolicy::cancel: return QStringLiteral("cancel");
    case ConflictPolicy::skip: return QStringLiteral("skip");
    case ConflictPolicy::overwrite: return QStringLiteral("overwrite");
    case ConflictPolicy::rename_automatically: return QStringLiteral("rename_automatically");
    }
    // Reached only by a value outside the enumeration, which gives an empty name.
    return {};
}

bool tolerates(ConflictPolicy policy, const QString& conflict)
{
    switch (policy) {
    case ConflictPolicy::cancel: return false;
    // Skip accepts every conflict because select_items removes the groups concerned.
    case ConflictPolicy::skip: return true;
    case ConflictPolicy::overwrite: return conflict == u"Existing file";
    case ConflictPolicy::rename_automatically:
        // These are the conflicts that another name can settle. Others, such as "Long path", are
        // refused, since adding a suffix would not cure them.
        return conflict == u"Existing file" || conflict == u"Duplicate name" || conflict == u"Name unchanged";
    }
    return false;
}

QStringList untolerated_conflicts(const RenameBatchPreview& preview, ConflictPolicy policy)
{
    QStringList texts;
    for (const auto& item : preview.items) {
        for (const QString& conflict : item.conflicts) {
            if (!tolerates(policy, conflict) && !texts.contains(conflict)) {
                texts.append(conflict);
            }
        }
    }
    // Each text appears once, and sorting makes the list independent of the order of the items. An
    // empty list means the policy accepts the whole preview.
    std::sort(texts.begin(), texts.end(), code_point_less);
    return texts;
}

std::vector<RenamePreviewItem> select_items(const RenameBatchPreview& preview, ConflictPolicy policy)
{
    if (policy != ConflictPolicy::skip) {
        return preview.items;
    }
    // Groups are dropped whole, so a clip is not renamed while its conflicting sidecar keeps the
    // old name. Two passes are needed because the conflict may sit on a later member than the
    // first.
    QSet<QString> conflicting_groups;
    for (const auto& item : preview.items) {
        if (!item.conflicts.isEmpty()) {
            conflicting_groups.insert(item.group_id);
        }
    }
    std::vector<RenamePreviewItem> kept;
    for (const auto& item : preview.items) {
        if (!conflicting_groups.contains(item.group_id)) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::vector<RenamePreviewItem> resolve_automatic_names(const std::filesystem::path& project_root,
                                                      std::vector<RenamePreviewItem> items)
{
    // Holds the case-folded targets given out so far, so that two items cannot get names in one
    // folder that differ only in case. Earlier items have first choice.
    QSet<QString> reserved;
    for (RenamePreviewItem& item : items) {
        QString name = item.new_name;
        int counter = 0;
        // The disk shows only existing files and reserved only this batch's targets, so both are
        // asked. Two items wanting "shot.mov" in one folder get "shot.mov" and "shot_01.mov", or
        // "shot_02.mov" if the latter is on disk.
        while (taken_by_another_file(project_root, item, name) ||
               reserved.contains(casefold(sibling_path(item.source_relative, name)))) {
            // The counter is always added to the wanted name, not to the last attempt, which would
            // give "shot_01_02.mov".
            name = with_counter(item.new_name, ++counter);
        }
        const QString target = sibling_path(item.source_relative, name);
        reserved.insert(casefold(target));
        item.new_name = name;
        // All earlier conflicts are cleared, whatever their kind, so those the policy does not
        // tolerate have to be dealt with before this call.
        item.conflicts.clear();
        item.status = QStringLiteral("READY");
        if (counter > 0) {
            // A suffix can break the rules the rendered name kept.
            if (const auto problem = file_name_problem(name)) {
                item.conflicts.append(*problem);
            }
            if (target.toUtf8().size() > MAX_RELATIVE_PATH_BYTES) {
                item.conflicts.append(QStringLiteral("Long path"));
            }
            if (!item.conflicts.isEmpty()) {
                item.status = QStringLiteral("CONFLICT");
            }
        }
    }
    return items;
}

} // namespace tsvo::rename
