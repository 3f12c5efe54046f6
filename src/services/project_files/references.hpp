#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_object.hpp"
#include "core/records/placement_records.hpp"

namespace tsvo::project_files {

// A reference as a parser found it, before it is looked for on disk.
struct ParsedReference {
    QString reference{};
    QString usage = QStringLiteral("Project");
    std::optional<JsonObject> metadata{};

    bool operator==(const ParsedReference&) const = default;
};

// The references an XML attribute value or element text stands for:
// nothing for empty text; a "file:" value normalised; a value holding "/"
// or a backslash its path tokens, or its normalised whole text when it has
// none; anything else nothing.
QStringList values_to_references(const QString& value);

// A tag without its namespace: the part after the last "}".
QString strip_namespace(const QString& tag);

// The file a normalised reference names: the reference itself (a leading
// "~" expanded), then, when relative, beside the project file, then the
// reference's file name directly inside each search root in order. The
// first candidate that is an existing regular file (links followed) wins,
// as its resolved path.
// A reference holding a NUL names no file.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& project_file, const QString& reference,
                                                  const std::vector<std::filesystem::path>& search_roots);

// A parsed reference made a dependency of the project file: normalised,
// resolved, classified, "Online" (confidence 95) when found, otherwise
// "Missing" (55 with an extension, 35 without).
ProjectDependency resolve_reference(const std::filesystem::path& project_file, const ParsedReference& parsed,
                                    const QString& parser, const std::vector<std::filesystem::path>& search_roots);

} // namespace tsvo::project_files
