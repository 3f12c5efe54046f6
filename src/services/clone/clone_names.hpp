#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace tsvo::clone {

// The hidden folder a copy-mode run fills before it becomes the clone:
// "." + name + STAGING_MARKER + 32 lower-case hexadecimal digits; a name
// too long for that is cut so that the whole stays a valid file name.
inline constexpr std::string_view STAGING_MARKER = ".tessivar-cloning-";
// The hidden name an advanced-mode copy is verified under before it is
// published: "." + file name + PARTIAL_MARKER + 32 hexadecimal digits,
// the file name cut as for the staging folder.
inline constexpr std::string_view PARTIAL_MARKER = ".tessivar-partial-";

// The clone name trimmed; throws UnsafeFileOperationError
// "Enter a valid clone folder name." unless it is one path component
// ("", ".", "..", or anything with a separator is refused).
QString checked_clone_name(const QString& name);

// The destination parent, with a leading "~" expanded, made absolute and
// resolved as far as it exists.
std::filesystem::path resolved_parent(const std::filesystem::path& destination_parent);

// Refuses, with UnsafeFileOperationError, a clone folder that is the
// project root or lies inside it ("A clone destination cannot be inside
// its source project.") or that contains it ("A clone folder cannot
// contain its source project."). Both paths resolved; compared component
// by component.
void check_clone_folder_apart(const std::filesystem::path& project_root, const std::filesystem::path& clone_folder);

// A fresh staging folder name for the clone name.
std::string staging_name(const QString& clone_name);
// A fresh partial name for a file name.
std::string partial_name(const std::string& file_name);

// Staging folders of this clone name that an interrupted run left in the
// parent, sorted by name.
std::vector<std::filesystem::path> leftover_staging_folders(const std::filesystem::path& destination_parent,
                                                            const QString& clone_name);

// Orders project-relative paths (forward slashes) component by component:
// "a/b" before "a-b".
bool relative_path_less(const std::string& left, const std::string& right);

// Whether `relative` equals one of the selected paths or lies below one,
// whole components compared: "A" selects "A/x" but not "AB/x"; "."
// selects everything. normalised_selection() drops a leading "./" and a
// trailing "/" and leaves out empty entries.
bool is_selected(const std::string& relative, const std::vector<std::string>& selected);
std::vector<std::string> normalised_selection(const QStringList& selected_paths);

} // namespace tsvo::clone
