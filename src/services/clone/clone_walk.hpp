#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tsvo::clone {

// A folder of the project as a clone copies it; "" is the root.
struct SourceFolder {
    std::string relative;   // forward slashes, raw bytes
    mode_t mode = 0;
    struct timespec accessed {};
    struct timespec modified {};
};

// A regular file of the project as a clone copies it.
struct SourceFile {
    std::string relative;
    std::uint64_t size = 0;
};

// What a clone of the project holds, folders top-down (each after its
// parent), files in the order found.
struct SourceTree {
    std::vector<SourceFolder> folders;
    std::vector<SourceFile> files;
    std::uint64_t bytes = 0;
};

// Walks the project from its root without following any link. Leaves out
// every folder named ".tsvo", every folder and file whose name begins with
// "._", and everything that is neither a folder nor a regular file (links,
// FIFOs, sockets, device nodes). Calls at_folder before each folder is
// listed (it may throw to stop the walk). A folder or file that cannot be
// read throws OsError naming it: a clone never passes over a file silently.
SourceTree walk_source(const std::filesystem::path& root, const std::function<void()>& at_folder = {});

// The project-relative paths of every entry of a clone folder that is not
// a folder (files, links, special files), without entering ".tsvo"
// folders or any link, and leaving out entries whose names begin with "._".
std::vector<std::string> walk_clone_entries(const std::filesystem::path& clone_root);

} // namespace tsvo::clone
