/*
 * Tests the lock that lets one operation at a time change a project, with holders on the same
 * thread, on another thread, on a separate descriptor and in a child process. The lock nests on
 * its own thread, while a holder elsewhere makes a caller wait up to a limit and then fail with a
 * busy error. A last test checks which operation kinds take the lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/errors.hpp"
#include "database/project_operation_lock.hpp"
#include "support/project_fixture.hpp"

namespace tsvo::db {
namespace {

using namespace std::chrono_literals;

constexpr const char* BUSY = "Another operation is already changing this project.";

class ProjectOperationLockTest : public tsvo::testing::ProjectFixture {
protected:
    std::filesystem::path lock_file() const { return project.vexo_root() / OPERATION_LOCK_FILENAME; }

    // Whether another thread can take the lock within the wait.
    bool other_thread_gets_it(std::chrono::milliseconds wait)
    {
        // launch::async forces a new thread. A deferred call would run in get() on the calling
        // thread, where the lock nests, and would succeed even while held. The lock is released as
        // the lambda returns, so asking does not leave the project locked.
        return std::async(std::launch::async, [&] {
                   try {
                       const ProjectOperationLock lock(project, wait);
                       return true;
                   } catch (const FileVexoError& busy) {
                       EXPECT_STREQ(busy.what(), BUSY);
                       return false;
                   }
               })
            .get();
    }
};

TEST_F(ProjectOperationLockTest, NestedOnOneThreadWaitsOnNothingWhileOtherThreadsWait)
{
    {
        const ProjectOperationLock outer(project, 1s);
        EXPECT_TRUE(outer.outermost());
        {
            // A zero wait succeeds because this thread already holds the lock.
            const ProjectOperationLock inner(project, 0ms);
            EXPECT_FALSE(inner.outermost());
        }
        // Leaving the nested operation keeps the project locked.
        EXPECT_FALSE(other_thread_gets_it(50ms));
    }
    EXPECT_TRUE(other_thread_gets_it(0ms));
    // The lock file holds nothing and the project stays valid.
    EXPECT_EQ(std::filesystem::file_size(lock_file()), 0u);
    EXPECT_NO_THROW(foundation.validate(dir.path()));
}

TEST_F(ProjectOperationLockTest, AnotherThreadGetsItOnceReleasedWithinTheWait)
{
    std::promise<void> held;
    std::thread holder([&] {
        const ProjectOperationLock lock(project, 1s);
        held.set_value();
        std::this_thread::sleep_for(100ms);
    });
    // Waits until the holder has the lock, so that the other thread really has to wait for the
    // release.
    held.get_future().wait();
    EXPECT_TRUE(other_thread_gets_it(5s));
    holder.join();
}

TEST_F(ProjectOperationLockTest, AHolderInAnotherProcessBlocksAndItsDeathReleases)
{
    // flock conflicts between descriptors even in one process, which is how
    // another process's hold looks from here.
    const int other = ::open(lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_FALSE(other_thread_gets_it(100ms));
    ::close(other);
    EXPECT_TRUE(other_thread_gets_it(0ms));

    // A process killed while holding it leaves nothing locked.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const ProjectOperationLock lock(project, 1s);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // read blocks until the child writes its byte, which it does only after taking the lock.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(other_thread_gets_it(50ms));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL lets no destructor run, so the release comes from the kernel closing the child's
    // descriptors. waitpid has returned, so the child is gone by now.
    EXPECT_TRUE(other_thread_gets_it(0ms));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(OperationKinds, TheEnginesThatChangeFilesTakeTheLock)
{
    for (const char* kind : {"scan", "rename_batch", "rename", "undo", "redo", "smart-assign", "recovery",
                             "clone", "clone_mirror", "clone_selective"}) {
        EXPECT_TRUE(operation_kind_takes_lock(kind)) << kind;
    }
    // "scanner" and "clone-report" begin with kinds that do take the lock, so the whole name must
    // match.
    for (const char* kind : {"report", "health", "clone-report", "scanner", ""}) {
        EXPECT_FALSE(operation_kind_takes_lock(kind)) << kind;
    }
}

} // namespace
} // namespace tsvo::db
