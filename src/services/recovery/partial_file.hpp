#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/stat.h>

#include "utilities/file_descriptor.hpp"

namespace tsvo::recovery {

// Marks the hidden name a restored file has until it is verified.
inline constexpr std::string_view PARTIAL_MARKER = ".tessivar-partial-";

// A restored file while it is being written and verified: hidden in the
// target's folder as "." + name + PARTIAL_MARKER + 32 hexadecimal digits,
// and given its real name only by publish(). Unless published, the file
// is removed when the object goes away, and only while that name still
// holds the very file this object created or adopted: nothing else is
// ever deleted. A killed process leaves at most the hidden name behind.
//
// Writes and syncs go through the replaceable file system calls; failures
// are OsError naming the target.
class PartialFile {
public:
    explicit PartialFile(std::filesystem::path target);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }

    // Creates the file, exclusively, for writing.
    void create();
    // Writes all of `data` at the end of what was written.
    void write(const std::byte* data, std::size_t size);
    // Syncs the content to storage and closes the file.
    void sync_and_close();
    // Takes charge of a file that was made at path() for this object.
    void adopt();

    // Gives the verified file the name `target` (normally the one given at
    // construction) without replacing anything, then syncs the folder.
    // Throws OsError EEXIST when the name is taken. Where the file system
    // has no no-replace rename, a hard link to the new name does the same.
    void publish(const std::filesystem::path& target);

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::optional<FileDescriptor> fd_;
    std::optional<struct stat> identity_;
    bool published_ = false;
};

} // namespace tsvo::recovery
