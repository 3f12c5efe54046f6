/*
 * Works out what a rename would do to each member of the groups and what stands in its way. The
 * template is checked first, then one base name is rendered per group and given to its members,
 * with conflicts and warnings collected file by file. Clashes between two new names can only be
 * known once all destinations are counted, so a second pass adds them and settles status and
 * totals. That pass relies on the items and the destinations sharing one index.
 */
#include "services/rename/rename_preview_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include <QHash>

#include "core/native_bytes.hpp"
#include "core/text.hpp"
#include "services/rename/file_name_rules.hpp"
#include "services/rename/relative_paths.hpp"
#include "services/rename/rename_template.hpp"
#include "services/scan/file_names.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/rounding.hpp"

namespace tsvo::rename {

namespace {

constexpr qsizetype MAX_RELATIVE_PATH_BYTES = 1000;
constexpr double FILES_PER_SECOND = 2000.0;

// Only a single path component can be looked up beside the member; a name
// that is not one is already a conflict of its own.
bool is_single_component(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0));
}

} // namespace

RenameBatchPreview build_rename_preview(const std::vector<AssetGroup>& groups, const RenamePattern& pattern,
                                        const std::vector<std::int64_t>& serials,
                                        const std::optional<QDate>& today)
{
    check_template(pattern.name_template);
    // Serials are read by group index below, so a shorter list would be read past its end. Surplus
    // serials are ignored.
    if (serials.size() < groups.size()) {
        throw std::invalid_argument("build_rename_preview needs one serial per group");
    }

    const BaseNameRenderer renderer(pattern);
    RenameBatchPreview preview;
    std::vector<QString> destinations;
    QHash<QString, int> destination_count;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const AssetGroup& group = groups[g];
        const QString base = renderer.render(serials[g], today.value_or(QDate::currentDate()));
        for (const SourceFile& member : group.members) {
            RenamePreviewItem item;
            item.group_id = group.group_id;
            item.source_relative = member.relative_path;
            item.old_name = file_name_of(member.relative_path);
            // Members of one group share the base and differ by extension alone: two members in
            // one folder with the same extension get the same name and are caught as duplicates in
            // the second pass.
            item.new_name = base + QString::fromStdString(scan::extension_of(item.old_name.toStdString()));
            item.serial = serials[g];
            if (const auto problem = file_name_problem(item.new_name)) {
                item.conflicts.append(*problem);
            }
            if (item.new_name == item.old_name) {
                item.conflicts.append(QStringLiteral("Name unchanged"));
            }
            const QString target_relative = sibling_path(member.relative_path, item.new_name);
            if (is_single_component(item.new_name) &&
                holds_another_file(member.absolute_path.parent_path() / native_bytes(item.new_name),
                                   member.absolute_path)) {
                item.conflicts.append(QStringLiteral("Existing file"));
            }
            // The limit counts UTF-8 bytes, not characters, so "é" takes two. A path of exactly
            // 1000 bytes still passes.
            if (target_relative.toUtf8().size() > MAX_RELATIVE_PATH_BYTES) {
                item.conflicts.append(QStringLiteral("Long path"));
            }
            if (group.members.size() == 1) {
                item.warnings.append(QStringLiteral("Missing relationship metadata"));
            }
            // Folding the case makes "DAY1/a.mov" and "day1/A.mov" count as one destination, so
            // names that differ by case alone are reported as duplicates.
            const QString destination = casefold(target_relative);
            ++destination_count[destination];
            destinations.push_back(destination);
            preview.items.push_back(std::move(item));
        }
    }

    for (std::size_t i = 0; i < preview.items.size(); ++i) {
        RenamePreviewItem& item = preview.items[i];
        // The count covers the whole batch, so all files aiming at the name are marked, including
        // the first one.
        if (destination_count[destinations[i]] > 1) {
            item.conflicts.append(QStringLiteral("Duplicate name"));
        }
        // A conflict outranks a warning in the status, yet an item that has both is counted in
        // both totals. The totals count files, not messages.
        item.status = !item.conflicts.isEmpty()  ? QStringLiteral("CONFLICT")
                      : !item.warnings.isEmpty() ? QStringLiteral("WARNING")
                                                 : QStringLiteral("READY");
        preview.conflict_count += item.conflicts.isEmpty() ? 0 : 1;
        preview.warning_count += item.warnings.isEmpty() ? 0 : 1;
    }
    preview.total_files = static_cast<std::int64_t>(preview.items.size());
    preview.affected_assets = static_cast<std::int64_t>(groups.size());
    // A batch that is not empty shows at least 0.01 seconds: 3 files work out at 0.0015 and are
    // raised to 0.01, while 5000 files give 2.5.
    preview.estimated_seconds =
        preview.items.empty()
            ? 0.0
            : round_half_even(std::max(static_cast<double>(preview.items.size()) / FILES_PER_SECOND, 0.01), 2);
    return preview;
}

} // namespace tsvo::rename
