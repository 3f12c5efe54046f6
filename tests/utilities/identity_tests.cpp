/*
 * Checks that the user name follows the password entry whatever the environment says, and that an
 * empty host name is replaced by a fixed text.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "utilities/env_guard.hpp"
#include "utilities/identity.hpp"

namespace {

using tsvo::testing::EnvGuard;

TEST(Identity, UserNameComesFromPasswordEntryNotEnvironment)
{
    EnvGuard user("USER");
    EnvGuard logname("LOGNAME");
    EnvGuard username("USERNAME");
    user.set("someone-else");
    logname.set("someone-else");
    username.set("someone-else");

    // The entry lives in storage owned by the C library, so it is not freed here.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const QString name = tsvo::os_user_name();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name.toStdString(), entry->pw_name);
}

TEST(Identity, HostNameIsNeverEmpty)
{
    char expected[256] = {};
    // One byte is held back so that the zeroed array stays terminated even if the name is cut off.
    ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
    const QString name = tsvo::host_name();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name.toStdString(), expected[0] != '\0' ? std::string(expected) : std::string("Unknown Machine"));
}

} // namespace
