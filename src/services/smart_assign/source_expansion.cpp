/*
 * Turns a mixed selection of files and folders into one sorted list of resolved file paths. Each
 * source is resolved first, and the later tests work on that resolved path, so a link is judged by
 * where it leads. Files go straight into a shared set and folders are walked into the same set,
 * which is why a file selected both by itself and through its folder comes out once.
 */
#include "services/smart_assign/source_expansion.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/scan/folder_walk.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo::smart_assign {

namespace fs = std::filesystem;

namespace {

logging::Logger assign_log()
{
    return logging::logger("smart_assign");
}

bool is_apple_double(const fs::path& path)
{
    return path.filename().native().starts_with("._");
}

// The source made absolute with its links followed, or nothing when it
// does not exist (a dangling link included).
std::optional<fs::path> resolve_existing(const fs::path& source)
{
    std::error_code error;
    fs::path resolved = fs::canonical(fs::absolute(expand_user(source)), error);
    if (!error) {
        return resolved;
    }
    // A path that runs through a regular file, such as notes.txt/clip.mov, gives not_a_directory
    // and counts as absent too.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return std::nullopt;
    }
    throw OsError(error.value(), error.message(), source.native());
}

void walk_folder(const fs::path& folder, std::set<std::string>& files)
{
    // Warnings of the walk go to the application log and do not reach the caller.
    scan::FolderWalk walk(folder, [](const QString& message) { assign_log().warning(message); });
    while (walk.next()) {
        for (std::size_t index = 0; index < walk.file_count(); ++index) {
            files.insert(walk.absolute_path(walk.file_name(index)).native());
        }
    }
}

} // namespace

bool lies_in_project_database_folder(const fs::path& path)
{
    // Compares whole components: /p/.tsvo/asset.db matches, /p/.tsvo-old/asset.db does not.
    return std::any_of(path.begin(), path.end(),
                       [](const fs::path& component) { return component.native() == TSVO_DIRECTORY; });
}

std::vector<fs::path> expand_sources(const std::vector<fs::path>& sources)
{
    // Native byte strings sort in code-point order when they are UTF-8.
    std::set<std::string> files;
    for (const fs::path& source : sources) {
        const std::optional<fs::path> resolved = resolve_existing(source);
        if (!resolved) {
            continue;
        }
        if (lies_in_project_database_folder(*resolved)) {
            assign_log().warning(QStringLiteral("Passed over a project database folder selected for Smart Assign: %1")
                                     .arg(text_from_native_bytes(resolved->native())));
            continue;
        }
        struct stat status {};
        if (::stat(resolved->c_str(), &status) != 0) {
            // The source existed when it was resolved but may have been removed since, which is
            // treated like a source that was never there.
            if (errno == ENOENT) {
                continue;
            }
            throw OsError::from_errno(errno, resolved->native());
        }
        // Anything that is neither a regular file nor a folder, such as a socket, falls through
        // both branches and is left out without a message. The "._" test applies to selected
        // files, not to the name of a selected folder.
        if (S_ISREG(status.st_mode)) {
            if (!is_apple_double(*resolved)) {
                files.insert(resolved->native());
            }
        } else if (S_ISDIR(status.st_mode)) {
            walk_folder(*resolved, files);
        }
    }
    return std::vector<fs::path>(files.begin(), files.end());
}

} // namespace tsvo::smart_assign
