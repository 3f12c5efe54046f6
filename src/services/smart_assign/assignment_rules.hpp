#pragma once

#include <QString>
#include <QStringList>

namespace tsvo::smart_assign {

// Where incoming files go, by what they were recognised as.

// The department a category's files belong to (asset categories and
// project-file reference categories alike); any other category belongs
// to "Documents".
QString department_of_category(const QString& category);

// The numbered folder of that department ("Audio" -> "05_AUDIO").
QString department_folder_of_category(const QString& category);

// Destinations, relative to the project root with "/" separators and the
// file's own name last.
// A file of a plain selection: "REFERENCE" for category "Reference",
// otherwise "IMPORTS".
QString selection_destination(const QString& category, const QString& name);
// The project file itself, in the documents' "PROJECT_FILES".
QString project_file_destination(const QString& name);
// A media file a project refers to, under a leaf named for its category.
QString dependency_destination(const QString& category, const QString& name);
// Any other file selected together with a project file.
QString additional_source_destination(const QString& category, const QString& name);

// Whether a collection mode collects a dependency of this category and
// status. The mode is trimmed; an empty or unknown mode collects all.
bool collection_mode_admits(const QString& mode, const QString& category, const QString& status);

// The collection modes the workspace offers, in its order.
const QStringList& offered_collection_modes();
// The relink modes the workspace offers; the first is the default.
const QStringList& offered_relink_modes();

inline const QString DEFAULT_COLLECTION_MODE = QStringLiteral("Collect Everything");
inline const QString DEFAULT_RELINK_MODE = QStringLiteral("Collect Only");

} // namespace tsvo::smart_assign
