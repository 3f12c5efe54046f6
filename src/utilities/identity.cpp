/*
 * Looks up who the process runs as and what the machine is called, each with a fallback text, so a
 * failed system call still yields a value.
 */
#include "utilities/identity.hpp"

#include <cerrno>
#include <climits>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tsvo {

QString os_user_name()
{
    const uid_t uid = ::geteuid();
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    struct passwd entry{};
    struct passwd* found = nullptr;
    int rc = 0;
    // ERANGE means the entry did not fit, so the buffer doubles, e.g. from 1024 to 2048 bytes, and
    // the lookup repeats.
    while ((rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc == 0 && found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(uid);
}

QString host_name()
{
    // The zero fill and the spare last byte keep a truncated name terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
        return QString::fromLocal8Bit(name);
    }
    return QStringLiteral("Unknown Machine");
}

} // namespace tsvo
