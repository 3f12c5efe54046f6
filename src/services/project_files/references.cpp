#include "services/project_files/references.hpp"

#include <sys/stat.h>

#include <climits>

#include "core/native_bytes.hpp"
#include "services/project_files/path_tokens.hpp"
#include "services/project_files/reference_categories.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo::project_files {

namespace {

bool is_existing_regular_file(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

QStringList values_to_references(const QString& value)
{
    if (value.isEmpty()) {
        return {};
    }
    if (value.startsWith(QStringLiteral("file:"))) {
        return {normalize_reference(value)};
    }
    if (value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\'))) {
        const QStringList tokens = extract_path_tokens(value);
        return tokens.isEmpty() ? QStringList{normalize_reference(value)} : tokens;
    }
    return {};
}

QString strip_namespace(const QString& tag)
{
    return tag.mid(tag.lastIndexOf(QLatin1Char('}')) + 1);
}

std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& project_file, const QString& reference,
                                                  const std::vector<std::filesystem::path>& search_roots)
{
    // No file name can hold a NUL; the system call would look up the part before it.
    if (reference.isEmpty() || reference.contains(QChar(0))) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> candidates;
    // A reference the system would refuse as too long (each character is at
    // least one byte) is not looked up as written, nor beside the project or
    // with "~" expanded, which are longer still: merely split into its
    // components, a path of millions of them takes gigabytes and minutes.
    if (reference.size() < PATH_MAX) {
        const std::filesystem::path path(native_bytes(reference));
        candidates.push_back(expand_user(path));
        if (path.is_relative()) {
            candidates.push_back(project_file.parent_path() / path);
        }
    }
    // Its file name: what follows the last "/" (nothing after a trailing one).
    const std::filesystem::path name(native_bytes(reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1)));
    if (!name.empty()) {
        for (const auto& root : search_roots) {
            candidates.push_back(root / name);
        }
    }
    for (const auto& candidate : candidates) {
        if (is_existing_regular_file(candidate)) {
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
            return error ? candidate : resolved;
        }
    }
    return std::nullopt;
}

ProjectDependency resolve_reference(const std::filesystem::path& project_file, const ParsedReference& parsed,
                                    const QString& parser, const std::vector<std::filesystem::path>& search_roots)
{
    const QString reference = normalize_reference(parsed.reference);
    const auto resolved = resolve_path(project_file, reference, search_roots);
    ProjectDependency dependency;
    dependency.source_project = project_file;
    dependency.reference = reference;
    dependency.resolved_path = resolved;
    dependency.category = classify_reference(reference);
    dependency.status = resolved ? QStringLiteral("Online") : QStringLiteral("Missing");
    dependency.usage = parsed.usage;
    dependency.parser = parser;
    dependency.confidence = resolved ? 95.0 : (reference_extension(reference).isEmpty() ? 35.0 : 55.0);
    dependency.metadata = parsed.metadata.value_or(JsonObject());
    return dependency;
}

} // namespace tsvo::project_files
