#pragma once

#include <filesystem>
#include <optional>

#include <QString>

namespace tsvo::rename {

// Judges the paths of history items before an undo, a redo or a recovery
// moves files to or from them: the history travels with the project
// folder, so what it names is outside input.

// A file's place: a clean project-relative path (not absolute; no empty,
// "." or ".." component) whose folder, links resolved, lies inside the
// project and outside .tsvo. Returns the refusal ("The selected item is
// outside this project." or "The project Vexo folder cannot be
// modified."), or nothing when it is safe.
std::optional<QString> stored_file_path_problem(const std::filesystem::path& project_root, const QString& relative);

// An overwrite backup: a clean project-relative path under
// .tsvo/overwrite-recovery/{serial}/ (with at least one component below
// it) whose folder, links resolved, is still under that folder.
std::optional<QString> stored_backup_path_problem(const std::filesystem::path& project_root, const QString& relative,
                                                  const QString& serial);

} // namespace tsvo::rename
