/*
 * Resolves paths, guards project changes against leaving the project, and locates the program's
 * resources. Resource lookups all start from the executable's folder, which is determined once and
 * cached.
 */
#include "utilities/project_paths.hpp"

#include <system_error>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "utilities/filesystem.hpp"

namespace tsvo {

std::filesystem::path resolved_path(const std::filesystem::path& path)
{
    try {
        // Made absolute first, because weakly_canonical() can leave a path relative when none of
        // it exists.
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
    } catch (const std::filesystem::filesystem_error& error) {
        throw OsError::from_errno(error.code().value(), path.string());
    }
}

QString relative_project_path(const std::filesystem::path& project_root, const std::filesystem::path& candidate)
{
    // Both sides are resolved before comparing, so a link inside the project that points to "/etc"
    // is judged as "/etc".
    const std::filesystem::path root = resolved_path(project_root);
    const std::filesystem::path target = resolved_path(candidate);
    if (!path_is_within(root, target)) {
        throw UnsafeFileOperationError("The selected item is outside this project.");
    }

    std::filesystem::path relative = target.lexically_relative(root);
    if (!relative.empty() && relative.filename().empty()) {
        relative = relative.parent_path();  // a trailing separator
    }
    // The root itself gives ".". Only the first component is compared, so a folder of the same
    // name deeper down is accepted.
    if (relative.empty() || relative == "." || *relative.begin() == TSVO_DIRECTORY) {
        throw UnsafeFileOperationError("The project Vexo folder cannot be modified.");
    }
    return QString::fromStdString(relative.generic_string());
}

std::filesystem::path executable_directory()
{
    // The program cannot move while it runs, so one look is enough.
    static const std::filesystem::path directory = [] {
        std::error_code error;
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        // Without a readable link the current folder is used, and that answer is cached too.
        if (error) {
            return std::filesystem::current_path(error);
        }
        return program.parent_path();
    }();
    return directory;
}

std::filesystem::path resource_directory()
{
    return executable_directory();
}

std::filesystem::path resource_path(std::string_view relative)
{
    // An absolute argument would replace the resource folder, as operator/ does.
    return resource_directory() / std::filesystem::path(relative);
}

} // namespace tsvo
