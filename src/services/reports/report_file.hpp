#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utilities/file_descriptor.hpp"

namespace tsvo {

// The hidden file a report is written into before publication:
// "." + target name + "." + 32 hexadecimal digits + ".writing", beside the
// target.
std::filesystem::path report_temporary_path(const std::filesystem::path& target);

// A new file written through a buffer and the file system call seam. It is
// created exclusively; finish() writes what is buffered, syncs and closes
// it. Failures throw OsError naming the file. The file is not removed here.
class ReportFile {
public:
    explicit ReportFile(std::filesystem::path path);

    void write(std::string_view bytes);
    void finish();
    const std::filesystem::path& path() const { return path_; }

private:
    void flush();

    std::filesystem::path path_;
    FileDescriptor fd_;
    std::string buffer_;
};

} // namespace tsvo
