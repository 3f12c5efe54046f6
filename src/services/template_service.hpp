#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "core/errors.hpp"
#include "core/records/project_records.hpp"

namespace tsvo {

// The "format" value written into every template file.
inline constexpr const char* TEMPLATE_FILE_FORMAT = "Tessivar Production Vexo Project Template";
// The "format" value of files written by earlier releases; still read.
inline constexpr const char* LEGACY_TEMPLATE_FILE_FORMAT = "Tessivar File Vexo Project Template";
// Every template file name ends with this.
inline constexpr const char* TEMPLATE_FILE_SUFFIX = ".tsvo-template.json";
// The largest template file that is read, in bytes (4 MiB).
inline constexpr std::size_t TEMPLATE_FILE_SIZE_LIMIT = std::size_t{4} * 1024 * 1024;

// A template file larger than TEMPLATE_FILE_SIZE_LIMIT; the message is
// "Template files are limited to 4 MiB.".
class TemplateFileTooLargeError : public FileVexoError {
public:
    using FileVexoError::FileVexoError;
};

// The file name a template of this name is stored under: every run of
// characters other than ASCII letters, digits, ".", "_" and "-" becomes one
// "-", leading and trailing "-" are dropped, and TEMPLATE_FILE_SUFFIX is
// appended. "Feature Film — Standard" -> "Feature-Film-Standard.tsvo-template.json";
// a name of only such characters gives ".tsvo-template.json".
QString sanitised_template_file_name(const QString& name);

// The built-in template of one production type: identifier "builtin-" and
// the type in lower case with blanks as "-", name "<type> — Standard", the
// type's department map, and "builtin" as both times.
ProjectTemplate builtin_template(const QString& project_type);

// Reads a template file. Failures reach the caller: OsError when the file
// cannot be read (EISDIR for a folder, EINVAL for anything else that is not
// a regular file), TemplateFileTooLargeError when it is larger than
// TEMPLATE_FILE_SIZE_LIMIT (by its status, or by what reading finds: no
// more than one byte past the limit is read),
// nlohmann::json::parse_error for malformed JSON,
// std::out_of_range naming a key that is missing or has the wrong shape,
// std::invalid_argument "Not a Tessivar Production Vexo template" for
// another format and "Unsupported project type" for an unknown type. A key
// repeated in the file keeps its first place and its last value.
ProjectTemplate read_template_file(const std::filesystem::path& path);

// Built-in department templates, one per production type, plus the
// operator's own templates kept as JSON files in one folder. Writes are
// exclusive: an existing file is never replaced; a clash ends the operation
// with the operating system's OsError (EEXIST) and leaves that file as it was.
class TemplateService {
public:
    // folder: where custom templates live; by default "resources/project_templates"
    // under the application storage root. Created with its parents on the
    // first write.
    explicit TemplateService(std::optional<std::filesystem::path> folder = std::nullopt);

    const std::filesystem::path& folder() const { return folder_; }

    // The built-in templates in production-type order, then every readable
    // template file of the folder in ascending order of path. Files that
    // cannot be read or parsed, miss a key, name another format or an
    // unknown type are skipped; a missing folder gives the built-ins only.
    // A file larger than TEMPLATE_FILE_SIZE_LIMIT is skipped with a WARNING
    // naming it in the application log.
    std::vector<ProjectTemplate> list() const;

    // Stores a new template under a new UUID with the current time as both
    // times; departments are kept exactly as given. The name is trimmed and
    // validated; the type must be a production type.
    ProjectTemplate save(const QString& name, const QString& project_type, const DepartmentMap& departments) const;

    // Writes the template under its new name (same identifier, type,
    // departments and creation time; updated now), then removes the old
    // name's file when it is another file. Built-ins are refused. When the
    // new file cannot be written the old one stays.
    ProjectTemplate rename(const ProjectTemplate& template_record, const QString& new_name) const;

    // save() with a new name and the template's type and departments;
    // works for built-ins too.
    ProjectTemplate duplicate(const ProjectTemplate& template_record, const QString& new_name) const;

    // Deletes the template's file. Built-ins are refused, and so is a
    // template whose file is no longer a regular file.
    void delete_template(const ProjectTemplate& template_record) const;

    // Writes the template (built-ins too) to a new file at target, after
    // expanding "~" and resolving the path, and returns the resolved path.
    // Refuses an existing target, then a target whose parent is not a folder.
    std::filesystem::path export_template(const ProjectTemplate& template_record,
                                          const std::filesystem::path& target) const;

    // Reads a template file (see read_template_file for its failures, among
    // them TemplateFileTooLargeError "Template files are limited to 4 MiB."),
    // validates its name and stores a copy under a new UUID with the
    // current time as both times. Nothing is written when reading or
    // validation fails.
    ProjectTemplate import_file(const std::filesystem::path& source) const;

    // The file a custom template of this name is stored in.
    std::filesystem::path template_path(const QString& name) const;

private:
    std::filesystem::path folder_;
};

} // namespace tsvo
