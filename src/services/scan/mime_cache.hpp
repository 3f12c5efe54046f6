#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace tsvo::scan {

// MIME types guessed from the extension by the platform's MIME table
// (matched on the name only, never on content), looked up once per
// extension and kept for the life of the cache. Unknown types, and names
// without an extension, give "".
class MimeCache {
public:
    // The type for a lower-cased extension such as ".mov". The reference
    // stays valid as long as the cache lives.
    const std::string& type_for(const std::string& extension);

private:
    std::unordered_map<std::string, std::string> types_;
};

// One uncached lookup: the type the platform's table gives a file with
// this extension, or "" when it knows none.
std::string guess_mime_type(std::string_view extension);

} // namespace tsvo::scan
