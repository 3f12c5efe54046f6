#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tsvo::testing {

// "/"-separated relative path -> content.
using Layout = std::map<std::string, std::string>;

// The whole content of a file ("" when it cannot be read).
inline std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Every entry below `root` except its .tsvo folder: regular files with
// their content, anything else that is no folder as "<not a regular file>".
inline Layout layout_of(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    Layout files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (relative == ".tsvo") {
            it.disable_recursion_pending();
        } else if (it->symlink_status().type() == fs::file_type::regular) {
            files[relative] = read_all(it->path());
        } else if (it->symlink_status().type() != fs::file_type::directory) {
            files[relative] = "<not a regular file>";
        }
    }
    return files;
}

} // namespace tsvo::testing
