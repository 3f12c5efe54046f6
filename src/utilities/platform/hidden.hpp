#pragma once

#include <filesystem>

namespace tsvo {

// Marks the project directory hidden from ordinary file browsing.
void mark_hidden(const std::filesystem::path& path);

} // namespace tsvo
