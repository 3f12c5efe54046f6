#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utilities/sha256.hpp"

namespace tsvo::scan {

// The content signature of one folder: lowercase hexadecimal SHA-256 over
// its kept subfolder names, then its readable files with size and
// modification time. The caller feeds subfolders first and files second,
// each group sorted by code point:
//   subfolder: "D:" name "\0"
//   file:      "F:" name ":" size ":" mtime_ns "\0"
// One object is reused for every folder of a scan.
class EntrySignature {
public:
    // Starts the signature of a new folder.
    void reset() { digest_.reset(); }
    void add_folder(std::string_view name);
    void add_file(std::string_view name, std::int64_t size, std::int64_t modified_ns);
    // The 64 hex digits; the object must be reset before further use.
    std::string finish() { return digest_.finish(); }

private:
    void update(const void* data, std::size_t size) { digest_.update(data, size); }

    Sha256 digest_;
};

} // namespace tsvo::scan
