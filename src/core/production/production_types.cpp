/*
 * Answers questions about production types from one constant table that pairs a type name with
 * department names. The name list is copied out of that table once, while the membership test and
 * the department map both go through the same exact-match search. The map then joins the found
 * entry with the shared department structure, which supplies order and subdepartments; the table
 * only decides which departments pass.
 */
#include "core/production/production_types.hpp"

#include <vector>

#include "core/production/department_structure.hpp"

namespace tsvo {
namespace {

// A production type and the names of the departments it uses; an empty list
// stands for all fourteen.
struct ProjectTypeEntry {
    QString name;
    // Matched against department_structure() by exact name, so a name spelled differently there
    // drops out of the map without an error.
    QStringList departments;
};

const std::vector<ProjectTypeEntry>& project_type_table()
{
    // Copied into the table when it is first built; the table does not refer to these locals
    // afterwards.
    const QStringList all{};
    const QStringList commercial{"Camera", "DIT", "Proxy", "Editorial", "Audio", "Music",
                                 "VFX", "Graphics", "Color", "Delivery", "Archive", "Documents"};
    const QStringList documentary{"Camera", "DIT", "Proxy", "Editorial", "Audio", "Music",
                                  "Graphics", "Color", "Delivery", "Archive", "Documents"};

    // Row order is the order project_types() returns. The "Movie" row has to stay, because
    // department_map() falls back to it.
    static const std::vector<ProjectTypeEntry> table = {
        {"Movie", all},
        {"Feature Film", all},
        {"Short Film", all},
        {"Series", all},
        {"OTT Series", all},
        {"TV Series", all},
        {"Commercial", commercial},
        {"OTT", all},
        {"Documentary", documentary},
        {"Animation",
         {"Editorial", "Audio", "ADR", "Foley", "Music", "VFX", "Graphics", "Color", "Delivery",
          "Archive", "Documents"}},
        {"Music Video",
         {"Camera", "DIT", "Proxy", "Editorial", "Audio", "Music", "VFX", "Graphics", "Color",
          "Delivery", "Archive", "Documents"}},
        {"Corporate", commercial},
        {"Wedding", documentary},
        {"YouTube",
         {"Camera", "Proxy", "Editorial", "Audio", "Graphics", "Color", "Delivery", "Archive",
          "Documents"}},
        {"Podcast", {"Audio", "Music", "Delivery", "Archive", "Documents"}},
        {"VFX Only", {"VFX", "Graphics", "Delivery", "Archive", "Documents"}},
        {"Color Only", {"Color", "Delivery", "Archive", "Documents"}},
        {"Audio Only", {"Audio", "ADR", "Foley", "Music", "Delivery", "Archive", "Documents"}},
        {"Custom Workflow", all},
    };
    return table;
}

// Linear and case-sensitive, so "movie" gives null. The pointer leads into the static table and
// stays valid between calls.
const ProjectTypeEntry* find_project_type(const QString& name)
{
    for (const auto& entry : project_type_table()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

const QStringList& project_types()
{
    static const QStringList names = [] {
        QStringList result;
        for (const auto& entry : project_type_table()) {
            result.append(entry.name);
        }
        return result;
    }();
    return names;
}

bool is_project_type(const QString& text)
{
    return find_project_type(text) != nullptr;
}

DepartmentMap department_map(const QString& project_type)
{
    const ProjectTypeEntry* entry = find_project_type(project_type);
    if (entry == nullptr) {
        // This second search is not checked for null; it relies on the table's "Movie" row.
        entry = find_project_type(QStringLiteral("Movie"));
    }
    // Walk the structure rather than the type's list so the result is always
    // in structure order.
    DepartmentMap result;
    for (const auto& department : department_structure()) {
        // The empty-list test is what lets "Movie" take in the whole structure; contains() alone
        // would reject each department. "Podcast" passes just Audio, Music, Delivery, Archive and
        // Documents.
        if (entry->departments.isEmpty() || entry->departments.contains(department.name)) {
            result.insert_or_assign(department.name, department.subdepartments);
        }
    }
    return result;
}

} // namespace tsvo
