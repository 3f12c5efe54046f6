#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>

#include <QString>

namespace tsvo::scan {

// Walks a project tree top-down, one folder at a time, never following
// symbolic links. For each folder it offers an open directory descriptor
// (for fd-relative status reads), its project-relative path, its own
// status, the names of its kept subfolders and the names of its candidate
// files sorted by code point.
//
// Kept subfolders: real directories, except any named ".tsvo" and, at the
// project root, those left over from project creation
// (".tsvo.initializing-*"). Candidate files: regular files whose names do
// not begin with "._". Links, FIFOs, sockets and device files are neither.
// Entries whose names are not valid UTF-8 are passed over and handed to the
// bad-name sink; a folder that cannot be listed is passed over with a
// warning. Subfolders are visited in the order the file system lists them.
//
// Memory: the current folder's names plus, for each ancestor, the names of
// its subfolders still to visit; one descriptor is open per level.
class FolderWalk {
public:
    using WarningSink = std::function<void(const QString& message)>;
    // Receives the project-relative path, as raw bytes, of an entry passed
    // over because its name is not valid UTF-8.
    using BadNameSink = std::function<void(const std::string& relative_path)>;

    // The root is opened by the first next().
    FolderWalk(const std::filesystem::path& root, WarningSink warn, BadNameSink bad_name = {});
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Moves to the next folder: the root on the first call, then depth
    // first into the subfolders of the folders already visited. False when
    // every folder has been visited.
    bool next();

    // About the current folder.
    int fd() const;
    const std::string& relative_path() const;
    const struct stat& status() const;
    // Kept subfolder names, sorted by code point.
    const std::vector<std::string_view>& sorted_subfolders() const { return sorted_subfolders_; }
    std::size_t file_count() const { return files_.size(); }
    // NUL-terminated in storage, so data() can be passed to fstatat.
    std::string_view file_name(std::size_t index) const
    {
        return std::string_view(file_names_.data() + files_[index].offset, files_[index].size);
    }

    // The absolute path of an entry of the current folder, for messages.
    std::filesystem::path absolute_path(std::string_view name = {}) const;

private:
    struct Frame {
        DIR* dir = nullptr;
        std::string relative_path;
        struct stat status {};
        std::vector<std::string> subfolders;   // listing order
        std::size_t next_subfolder = 0;
    };
    struct NameRef {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    // Reads a freshly opened folder (taking over its descriptor) into a new
    // frame on top of the stack; the errno value when it cannot be listed.
    int enter(int fd, const std::string& relative_path);
    void warn_unlistable(const std::string& relative_path, int error_number) const;
    void report_bad_name(const std::string& relative_path, std::string_view name) const;

    std::filesystem::path root_;
    WarningSink warn_;
    BadNameSink bad_name_;
    bool started_ = false;
    std::vector<Frame> stack_;
    std::vector<NameRef> files_;
    std::string file_names_;
    std::vector<std::string_view> sorted_subfolders_;
};

} // namespace tsvo::scan
