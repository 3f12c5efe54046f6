/*
 * Tests the startup buffer, a bounded queue that keeps records in the order they were logged until
 * somebody takes them. Two tests log through configure_logging() and inspect the shared buffer;
 * the others feed a local StartupBuffer directly. The shared logging state is reset around each
 * test, so records from one do not show up in another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QStringList>

#include "support/temp_dir.hpp"
#include "utilities/logging/logging_setup.hpp"

namespace {

using tsvo::logging::BufferedRecord;
using tsvo::logging::Level;
using tsvo::logging::LogRecord;
using tsvo::logging::StartupBuffer;

class StartupBufferTest : public ::testing::Test {
protected:
    void SetUp() override { tsvo::logging::reset_logging_for_tests(); }
    void TearDown() override { tsvo::logging::reset_logging_for_tests(); }
};

LogRecord record(const QString& message, Level level = Level::Info)
{
    return {std::chrono::system_clock::now(), level, "tessivar_file_vexo", message, {}};
}

// Reduces records to their message texts, so order can be compared without the varying timestamps.
QStringList messages(const std::vector<BufferedRecord>& records)
{
    QStringList result;
    for (const auto& r : records) {
        result << r.message;
    }
    return result;
}

TEST_F(StartupBufferTest, KeepsTheNewestRecordsUpToCapacity)
{
    tsvo::testing::TempDir dir;
    ASSERT_TRUE(tsvo::logging::configure_logging(dir.path()));
    const auto log = tsvo::logging::logger();
    log.debug("not kept");
    // Runs from 0 to 10000 inclusive, which is 10001 records, one more than fits. Record "0" is
    // pushed out and "1" becomes the oldest.
    for (int i = 0; i <= 10000; ++i) {
        log.info(QString::number(i));
    }
    const auto records = tsvo::logging::startup_buffer().snapshot();
    ASSERT_EQ(records.size(), 10000u);
    EXPECT_EQ(records.front().message, "1");
    EXPECT_EQ(records.back().message, "10000");
    EXPECT_EQ(records.back().level, "INFO");
    EXPECT_EQ(records.back().logger, "tessivar_file_vexo");
}

TEST_F(StartupBufferTest, TakeAllEmptiesInOrder)
{
    StartupBuffer buffer(4);
    for (const char* m : {"a", "b", "c"}) {
        buffer.handle(record(m));
    }
    EXPECT_EQ(messages(buffer.take_all()), QStringList({"a", "b", "c"}));
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.take_all().empty());
}

// With room for 4, putting back a, b, c in front of x, y, z leaves a, b, c, x. This is the reverse
// of normal logging, where the oldest record gives way. If the returned records alone are too
// many, their own tail is cut: a to e leaves a to d.
TEST_F(StartupBufferTest, PutBackGoesInFrontAndDropsTheNewestBeyondCapacity)
{
    struct Case {
        QStringList put_back;
        QStringList logged_since;
        QStringList expected;
    };
    const Case cases[] = {
        {{"a", "b"}, {"x"}, {"a", "b", "x"}},
        {{"a", "b", "c"}, {"x", "y", "z"}, {"a", "b", "c", "x"}},
        {{"a", "b", "c", "d", "e"}, {"x"}, {"a", "b", "c", "d"}},
        {{}, {"x"}, {"x"}},
    };
    for (const auto& c : cases) {
        StartupBuffer buffer(4);
        // These records go in first, as if they had been logged between taking the old ones out
        // and putting them back.
        for (const auto& m : c.logged_since) {
            buffer.handle(record(m));
        }
        std::vector<BufferedRecord> put_back;
        for (const auto& m : c.put_back) {
            put_back.push_back({"2026-03-01T09:05:07+00:00", "INFO", "tessivar_file_vexo", m});
        }
        buffer.put_back_front(std::move(put_back));
        EXPECT_EQ(messages(buffer.snapshot()), c.expected) << c.expected.join(',').toStdString();
    }
}

TEST_F(StartupBufferTest, AcceptsInfoAndAbove)
{
    StartupBuffer buffer;
    // handle() is called without a logger in between, so it is the buffer itself that drops the
    // Debug record.
    for (Level level : {Level::Debug, Level::Info, Level::Warning, Level::Error, Level::Critical}) {
        buffer.handle(record("m", level));
    }
    QStringList levels;
    for (const auto& r : buffer.snapshot()) {
        levels << r.level;
    }
    EXPECT_EQ(levels, QStringList({"INFO", "WARNING", "ERROR", "CRITICAL"}));
}

// Eight threads log 500 records each, 4000 in all, which stays below the capacity of 10000 so that
// none is displaced. Threads may interleave freely, but the records of one thread must keep their
// order.
TEST_F(StartupBufferTest, ConcurrentLoggingLosesNothing)
{
    tsvo::testing::TempDir dir;
    const auto path = tsvo::logging::configure_logging(dir.path());
    ASSERT_TRUE(path);
    constexpr int threads = 8;
    constexpr int per_thread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            const auto log = tsvo::logging::logger("workers");
            for (int i = 0; i < per_thread; ++i) {
                log.info(QStringLiteral("%1 %2").arg(t).arg(i));
            }
        });
    }
    // All workers must have finished before the snapshot, or the counts below would depend on
    // timing.
    for (auto& worker : workers) {
        worker.join();
    }

    const auto records = tsvo::logging::startup_buffer().snapshot();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(threads * per_thread));
    // Holds for each thread the number its next record must carry; a lost, repeated or swapped
    // record breaks the sequence.
    std::vector<int> next(threads, 0);
    for (const auto& r : records) {
        const QStringList parts = r.message.split(' ');
        const int t = parts[0].toInt();
        EXPECT_EQ(parts[1].toInt(), next[t]++) << "records of one thread out of order";
    }

    // Each record has no trace and so takes one line. The file is read while logging is still
    // configured, so the records must already have been flushed.
    std::ifstream file(*path);
    int lines = 0;
    for (std::string line; std::getline(file, line);) {
        ++lines;
    }
    EXPECT_EQ(lines, threads * per_thread);
}

} // namespace
