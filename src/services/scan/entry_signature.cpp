/*
 * Feeds each entry to the running digest as a tagged record ending in a NUL byte.
 */
#include "services/scan/entry_signature.hpp"

#include <charconv>

namespace tsvo::scan {

void EntrySignature::add_folder(std::string_view name)
{
    update("D:", 2);
    update(name.data(), name.size());
    // Length 1 takes in the literal's own terminating NUL, the byte that ends the record.
    update("", 1);
}

void EntrySignature::add_file(std::string_view name, std::int64_t size, std::int64_t modified_ns)
{
    update("F:", 2);
    update(name.data(), name.size());
    // ":" size ":" mtime "\0": each number takes at most 20 digits and a sign.
    char tail[64];
    // A size of 5 and a time of 7 give ":5:7" and a NUL, 5 bytes.
    tail[0] = ':';
    char* const size_end = std::to_chars(tail + 1, tail + 22, size).ptr;
    *size_end = ':';
    char* const time_end = std::to_chars(size_end + 1, size_end + 22, modified_ns).ptr;
    *time_end = '\0';
    update(tail, static_cast<std::size_t>(time_end + 1 - tail));
}

} // namespace tsvo::scan
