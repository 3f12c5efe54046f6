/*
 * Builds the text of a failed system call from its errno value and adds the quoted path only when
 * one is given.
 */
#include "core/errors.hpp"

#include <cstring>

namespace tsvo {

OsError OsError::from_errno(int error_number, const std::string& path)
{
    std::string message = "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
    if (!path.empty()) {
        message += ": '" + path + "'";
    }
    return OsError(error_number, message, path);
}

} // namespace tsvo
