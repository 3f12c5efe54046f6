#include "utilities/logging/storage_root.hpp"

#include <cstdlib>

#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::logging {

std::filesystem::path application_storage_root()
{
    return storage_root_for_executable_directory(executable_directory());
}

std::filesystem::path storage_root_for_executable_directory(const std::filesystem::path& directory)
{
    std::filesystem::path folder = directory.lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty()) {
        folder = folder.parent_path();  // a trailing separator
    }
    if (folder.filename() == "MacOS") {
        return folder.parent_path().parent_path().parent_path();
    }
    return folder;
}

std::filesystem::path default_log_directory()
{
    const char* configured = std::getenv("TESSIVAR_FILE_VEXO_LOG_DIR");
    if (configured != nullptr && *configured != '\0') {
        return expand_user(configured);
    }
    return application_storage_root() / "logs";
}

} // namespace tsvo::logging
