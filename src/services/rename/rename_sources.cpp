/*
 * Turns chosen files and folders into one sorted list without repeats, and judges paths that come
 * from the project index. Chosen sources are gathered as pairs of a resolved path and the file as
 * given; the resolved path serves for sorting and for spotting repeats, then is dropped. The guard
 * for index paths checks the text first and asks the file system about the folder afterwards,
 * remembering its answer per folder.
 */
#include "services/rename/rename_sources.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include <QStringList>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/scan/folder_walk.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::rename {

namespace {

[[noreturn]] void missing(const std::filesystem::path& path)
{
    throw UnsafeFileOperationError(QStringLiteral("Asset is missing: ") + display_name(path));
}

struct Found {
    std::string resolved;   // sort and identity key, native bytes
    SourceFile file;
};

void walk_folder(const std::filesystem::path& folder, const std::filesystem::path& folder_resolved,
                 const QString& folder_relative, std::vector<Found>& found)
{
    scan::FolderWalk walk(
        folder,
        [](const QString& message) { logging::logger().warning(message); },
        [](const std::string&) {});
    while (walk.next()) {
        const std::string& below = walk.relative_path();
        for (std::size_t i = 0; i < walk.file_count(); ++i) {
            const std::string name(walk.file_name(i));
            // The walked folder itself has an empty relative path, and joining it with a slash
            // would put one in front of the name.
            const std::string inner = below.empty() ? name : below + '/' + name;
            // The key is the resolved folder plus the path below it, so a file found by the walk
            // gets the same key as when it is chosen directly. The stored path keeps the folder as
            // it was given.
            found.push_back({(folder_resolved / inner).native(),
                             {folder_relative + QLatin1Char('/') + QString::fromStdString(inner), folder / inner}});
        }
    }
}

} // namespace

QString display_name(const std::filesystem::path& path)
{
    std::filesystem::path name = path.filename();
    // A path that ends in a slash has an empty filename(): for "a/DAY1/" the name is taken from
    // the parent path and is "DAY1".
    if (name.empty()) {
        name = path.parent_path().filename();
    }
    return text_from_native_bytes(name.native());
}

std::vector<SourceFile> expand_sources(const std::filesystem::path& project_root,
                                       const std::vector<std::filesystem::path>& sources)
{
    std::vector<Found> found;
    for (const auto& source : sources) {
        const QString relative = relative_project_path(project_root, source);
        const auto status = lstat_path(source);
        if (status && S_ISREG(status->st_mode)) {
            found.push_back({resolved_path(source).native(), {relative, source}});
        } else if (status && S_ISDIR(status->st_mode)) {
            walk_folder(source, resolved_path(source), relative, found);
        } else {
            missing(source);
        }
    }
    // Sorting puts equal keys next to each other, so the loop below needs to compare neighbours
    // only.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.resolved < b.resolved; });
    std::vector<SourceFile> files;
    files.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        // The previous entry may already have given away its file, but its key was not moved and
        // can still be compared.
        if (i > 0 && found[i].resolved == found[i - 1].resolved) {
            continue;
        }
        files.push_back(std::move(found[i].file));
    }
    return files;
}

IndexPathGuard::IndexPathGuard(const std::filesystem::path& project_root) : root_(project_root) {}

bool IndexPathGuard::is_safe(const QString& relative_path)
{
    if (relative_path.isEmpty() || relative_path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // The split keeps empty parts, so "a//b" and "a/" both yield one and are refused.
    const QStringList parts = relative_path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..") {
            return false;
        }
    }
    if (parts.front() == QLatin1String(TSVO_DIRECTORY)) {
        return false;
    }
    const qsizetype slash = relative_path.lastIndexOf(QLatin1Char('/'));
    // A file directly in the project root has no folder to resolve. For the others the text check
    // is not enough, since a folder may be a link that leads elsewhere.
    return slash < 0 || folder_is_safe(relative_path.left(slash));
}

bool IndexPathGuard::folder_is_safe(const QString& folder)
{
    const auto known = folders_.constFind(folder);
    if (known != folders_.constEnd()) {
        return known.value();
    }
    // relative_project_path refuses by throwing, so the flag turns true only after the call has
    // returned. Refusals are remembered too, and an answer holds for as long as the guard lives.
    bool safe = false;
    try {
        relative_project_path(root_, root_ / native_bytes(folder));
        safe = true;
    } catch (const FileVexoError&) {
    } catch (const OsError&) {
    }
    folders_.insert(folder, safe);
    return safe;
}

} // namespace tsvo::rename
