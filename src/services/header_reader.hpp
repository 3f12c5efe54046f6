#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tsvo {

// Reads a few bytes at chosen offsets of a regular file, for header probes.
// Never throws and never blocks: a path that cannot be opened, or that is
// not a regular file (a FIFO, a device, a folder), reads as empty.
class HeaderReader {
public:
    explicit HeaderReader(const std::filesystem::path& path);
    ~HeaderReader();
    HeaderReader(const HeaderReader&) = delete;
    HeaderReader& operator=(const HeaderReader&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Up to size bytes from offset; fewer at the end of the file or after a
    // read error.
    std::string read(std::uint64_t offset, std::size_t size) const;

private:
    int fd_ = -1;
};

} // namespace tsvo
