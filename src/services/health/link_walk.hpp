#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tsvo::health {

// Counts the symbolic links below `root` (hidden names and the project's
// own folder included) whose target cannot be reached. Never follows a link
// nor descends into a linked folder; a folder that cannot be listed is
// passed over with a warning in the application log. `checkpoint` runs
// before every folder is listed and may throw to stop the walk.
std::int64_t count_broken_links(const std::filesystem::path& root, const std::function<void()>& checkpoint);

} // namespace tsvo::health
