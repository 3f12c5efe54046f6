/*
 * Feeds RotatingFileHandler records of a known size and compares the log and its backups byte for
 * byte. Expected contents are put together from line(), which uses the library's own formatter on
 * the same records that are handled. The tests cover when a rotation happens, how backups are
 * numbered and dropped, and what closing or a failed open does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"
#include "utilities/logging/record_format.hpp"
#include "utilities/logging/rotating_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using tsvo::logging::Level;
using tsvo::logging::LogRecord;
using tsvo::logging::RotatingFileHandler;
using tsvo::testing::TempDir;

LogRecord record(int number)
{
    // Fixed time and a non-ASCII separator: sizes are bytes, not characters.
    return {sys_days{2026y / March / 1} + 9h, Level::Info, "t", QStringLiteral("r%1").arg(number), {}};
}

std::string line(int number)
{
    return tsvo::logging::format_file_record(record(number)).toUtf8().toStdString();
}

// Reads in binary mode so that sizes and line ends match the disk. A file that cannot be opened
// gives an empty text.
std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RotatingFile, RotatesBeforeTheWriteThatWouldReachTheLimit)
{
    // The tests use one-digit record numbers only, so each line has this same length and limits
    // can be given as multiples of it.
    const std::uint64_t one = line(1).size();
    ASSERT_EQ(one, 39u);  // "2026-03-01 09:00:00,000Z INFO t — r1\n", em dash is 3 bytes

    struct Case {
        std::string existing;
        std::uint64_t max_bytes;
        int records;
        std::string expected_log;
        std::string expected_backup;  // empty: no backup exists
    };
    // A limit of 3 * 39 = 117 holds two records (78 bytes); the third would bring the file to
    // exactly 117, so it starts a new file. With 118 the third still fits and the fourth rotates.
    // In the "old" case, 4 + 39 reaches the limit of 43 at the first record.
    const Case cases[] = {
        {"", 3 * one, 2, line(1) + line(2), ""},
        {"", 3 * one, 3, line(3), line(1) + line(2)},  // 2L + L reaches the limit exactly
        {"", 3 * one + 1, 3, line(1) + line(2) + line(3), ""},
        {"", 3 * one + 1, 4, line(4), line(1) + line(2) + line(3)},
        {"old\n", 4 + one, 1, line(1), "old\n"},  // an existing file's size counts
        {"", 1, 1, line(1), ""},                  // an oversized record goes into an empty file
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path path = dir / "application.log";
        if (!c.existing.empty()) {
            tsvo::testing::write_file(path, c.existing);
        }
        {
            // The inner scope destroys the handler before the files are read.
            RotatingFileHandler handler(path, c.max_bytes, 5);
            for (int i = 1; i <= c.records; ++i) {
                handler.handle(record(i));
            }
        }
        SCOPED_TRACE("max " + std::to_string(c.max_bytes) + ", records " + std::to_string(c.records));
        EXPECT_EQ(read(path), c.expected_log);
        EXPECT_EQ(fs::exists(dir / "application.log.1"), !c.expected_backup.empty());
        if (!c.expected_backup.empty()) {
            EXPECT_EQ(read(dir / "application.log.1"), c.expected_backup);
        }
        EXPECT_FALSE(fs::exists(dir / "application.log.2"));
    }
}

TEST(RotatingFile, KeepsFiveBackupsNewestFirst)
{
    TempDir dir;
    const fs::path path = dir / "application.log";
    // A limit of 1 byte makes each record after the first rotate. After seven records the log
    // holds r7, backup 1 holds r6 and backup 5 holds r2, while r1 has been dropped.
    RotatingFileHandler handler(path, 1, 5);
    for (int i = 1; i <= 7; ++i) {
        handler.handle(record(i));
    }
    EXPECT_EQ(read(path), line(7));
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(read(handler.backup_path(n)), line(7 - n)) << "backup " << n;
    }
    EXPECT_FALSE(fs::exists(handler.backup_path(6)));
    // The log and its five backups, with no stray file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

TEST(RotatingFile, ClosedHandlerWritesNothingAndOpenFailureThrows)
{
    TempDir dir;
    RotatingFileHandler handler(dir / "application.log", 0, 5);
    handler.handle(record(1));
    handler.close();
    // A record that comes after close() is dropped silently; it neither throws nor opens the file
    // again.
    handler.handle(record(2));
    EXPECT_EQ(read(dir / "application.log"), line(1));

    EXPECT_THROW(RotatingFileHandler(dir.path(), 0, 5), tsvo::OsError);  // a folder, not a file
}

} // namespace
