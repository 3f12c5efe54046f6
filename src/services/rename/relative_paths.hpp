#pragma once

#include <QString>

namespace tsvo::rename {

// Helpers for project-relative paths written with "/" separators.

// The last component: "DAY1/A001.MOV" gives "A001.MOV".
QString file_name_of(const QString& relative_path);

// The folder: "DAY1/A001.MOV" gives "DAY1"; a file of the project root gives ".".
QString folder_of(const QString& relative_path);

// Another name in the same folder: ("DAY1/A001.MOV", "B.mov") gives "DAY1/B.mov".
QString sibling_path(const QString& relative_path, const QString& name);

} // namespace tsvo::rename
