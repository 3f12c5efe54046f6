/*
 * Tests how logging is put together: where the storage root and log folder come from, how
 * configure_logging() attaches and replaces the file handler, and what happens when the folder
 * cannot be used. Records go to the startup buffer as well as to the file, so many tests check
 * both. Handlers, buffer and the storage warning are process-wide, so the fixture resets them on
 * both sides of each test. Environment variables are changed under an EnvGuard.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <QLoggingCategory>
#include <QStringList>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"
#include "utilities/env_guard.hpp"
#include "utilities/logging/logging_setup.hpp"
#include "utilities/logging/top_logger.hpp"
#include "utilities/project_paths.hpp"

namespace {

namespace fs = std::filesystem;
using tsvo::testing::EnvGuard;
using tsvo::testing::TempDir;
using namespace tsvo::logging;

// The category's name, "tsvo.media", turns up again as the end of the logger name expected for Qt
// messages.
Q_LOGGING_CATEGORY(mediaCategory, "tsvo.media")

const QString unavailable_prefix = QStringLiteral(
    "Install-adjacent log is unavailable; records will remain buffered until a portable project opens: ");

// The storage root warning has a reset of its own, because it is given only once; without it, the
// result of a test would depend on those run before.
class LoggingSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_logging_for_tests();
        reset_storage_root_warning_for_tests();
    }
    void TearDown() override
    {
        reset_logging_for_tests();
        reset_storage_root_warning_for_tests();
    }
};

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StorageRoot, IsTheExecutableFolderOrTheFolderHoldingTheBundle)
{
    struct Case {
        const char* directory;
        const char* expected;
    };
    // Inside a bundle the three levels "Tessivar.app/Contents/MacOS" are stripped, which leaves
    // the folder that holds the bundle. The match is case-sensitive and needs the whole ending, so
    // "Contents/macos" and "/opt/MacOS/bin" are returned unchanged.
    const Case cases[] = {
        {"/opt/tessivar/bin", "/opt/tessivar/bin"},
        {"/Applications/Tessivar.app/Contents/MacOS", "/Applications"},
        {"/Applications/Tessivar.app/Contents/MacOS/", "/Applications"},
        {"/Volumes/Kit/Tessivar.app/Contents/macos", "/Volumes/Kit/Tessivar.app/Contents/macos"},
        {"/opt/MacOS/bin", "/opt/MacOS/bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storage_root_for_executable_directory(c.directory), fs::path(c.expected)) << c.directory;
    }
    // The guard saves the old value first, so the variable can then be unset directly and still be
    // restored.
    EnvGuard state("TESSIVAR_FILE_VEXO_DATA_ROOT");
    ::unsetenv("TESSIVAR_FILE_VEXO_DATA_ROOT");
    EXPECT_EQ(application_storage_root(), tsvo::executable_directory());
    // A state folder named by the variable (tsvo --data-root) replaces it.
    state.set("/srv/vexo-state/");
    // The value is kept as written, trailing slash included; fs::path treats "/srv/vexo-state/"
    // and "/srv/vexo-state" as different paths.
    EXPECT_EQ(application_storage_root(), fs::path("/srv/vexo-state/"));
    // The log folder follows the state folder only while TESSIVAR_FILE_VEXO_LOG_DIR is unset or
    // empty.
    EXPECT_EQ(default_log_directory().parent_path(), fs::path("/srv/vexo-state"));
}

// An empty variable counts the same as an unset one, and a value that is set is used as the log
// folder itself, with no "logs" added.
TEST(DefaultLogDirectory, FallsBackToLogsUnderTheStorageRoot)
{
    EnvGuard variable("TESSIVAR_FILE_VEXO_LOG_DIR");
    variable.set("");
    EXPECT_EQ(default_log_directory(), application_storage_root() / "logs");
    ::unsetenv("TESSIVAR_FILE_VEXO_LOG_DIR");
    EXPECT_EQ(default_log_directory(), application_storage_root() / "logs");
    variable.set("/srv/logs");
    EXPECT_EQ(default_log_directory(), fs::path("/srv/logs"));
}

TEST_F(LoggingSetupTest, VariableUnderHomeIsExpanded)
{
    TempDir home;
    EnvGuard home_variable("HOME");
    home_variable.set(home.path().string());
    EnvGuard variable("TESSIVAR_FILE_VEXO_LOG_DIR");
    variable.set("~/x");

    // Called without a folder, so the path comes from the variable. Folder "x" does not exist yet
    // and has to be created on the way.
    const auto path = configure_logging();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home / "x" / "application.log");
    logger().info("hello");
    EXPECT_NE(read(home / "x" / "application.log").find("INFO tessivar_file_vexo \u2014 hello\n"), std::string::npos);
}

// Configuring the same folder twice must return the same path and keep one file handler, or each
// record would be written twice. Another folder takes the handler over, so "to b" must not reach
// the first file.
TEST_F(LoggingSetupTest, SameFolderKeepsOneHandlerAnotherFolderReplacesIt)
{
    TempDir dir;
    const auto first = configure_logging(dir / "a");
    ASSERT_EQ(first, dir / "a" / "application.log");
    EXPECT_EQ(configure_logging(dir / "a"), first);
    EXPECT_EQ(attached_file_handler_count(), 1u);
    logger().info("to a");

    const auto second = configure_logging(dir / "b");
    ASSERT_EQ(second, dir / "b" / "application.log");
    EXPECT_EQ(attached_file_handler_count(), 1u);
    EXPECT_EQ(current_log_file(), second);
    logger().info("to b");

    const std::string a = read(*first);
    const std::string b = read(*second);
    EXPECT_NE(a.find("to a"), std::string::npos);
    EXPECT_EQ(a.find("to b"), std::string::npos);
    EXPECT_EQ(b.find("to a"), std::string::npos);
    EXPECT_NE(b.find("to b"), std::string::npos);
    // The buffer is attached once, however often logging is configured.
    EXPECT_EQ(startup_buffer().size(), 2u);
}

TEST_F(LoggingSetupTest, UnusableFolderLeavesOneWarningInTheBuffer)
{
    TempDir dir;
    tsvo::testing::write_file(dir / "plain", "x");
    // A directory takes the log file's name, so the folder itself is usable but opening the file
    // fails with EISDIR. In the other case a plain file stands where a parent folder is needed,
    // which gives ENOTDIR.
    fs::create_directories(dir / "taken" / "application.log");
    struct Case {
        fs::path directory;
        std::string expected_error;
    };
    const Case cases[] = {
        {dir / "plain" / "logs", tsvo::OsError::from_errno(ENOTDIR, (dir / "plain" / "logs").string()).what()},
        {dir / "taken",
         tsvo::OsError::from_errno(EISDIR, (dir / "taken" / "application.log").string()).what()},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty buffer, so the one record found afterwards is its own
        // warning.
        reset_logging_for_tests();
        EXPECT_EQ(configure_logging(c.directory), std::nullopt);
        EXPECT_EQ(attached_file_handler_count(), 0u);
        const auto records = startup_buffer().snapshot();
        ASSERT_EQ(records.size(), 1u);
        // The time cannot be known beforehand and is copied from the record itself; the remaining
        // fields are compared exactly.
        EXPECT_EQ(records[0], (BufferedRecord{records[0].at, "WARNING", "tessivar_file_vexo",
                                              unavailable_prefix + QString::fromStdString(c.expected_error)}));

        // The program runs on: records are still buffered.
        logger("scanner").info("later");
        EXPECT_EQ(startup_buffer().size(), 2u);
    }
}

// Counts matches that do not overlap. The part must not be empty, since the search moves on by its
// length and would otherwise never end.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The warning is raised before any log file exists, so it waits in the buffer and goes into the
// first file that opens. The steps try a failed open, a repeated call and a second folder in turn,
// and none of them may lose or repeat it.
TEST_F(LoggingSetupTest, StorageFallbackWarningIsWrittenOnceToTheNextLogFile)
{
    TempDir dir;
    EnvGuard xdg("XDG_DATA_HOME");
    xdg.set((dir / "xdg").string());
    tsvo::testing::write_file(dir / "plain", "x");
    // Replaces the check for write access and refuses each folder, so the fallback does not depend
    // on the rights of the user running the tests.
    const auto refuse = [](const fs::path&) { return false; };

    // As in configure_logging(): the buffer listens while the storage root,
    // and with it the log folder, is worked out.
    attach_handler(shared_startup_buffer());
    const fs::path root = storage_root_for("/usr/bin", refuse);
    ASSERT_EQ(root, dir / "xdg" / "tessivar-production-vexo");
    const std::string warning = "WARNING tessivar_file_vexo \u2014 The installation folder /usr/bin is not writable; "
                                "application files are kept in " + root.string() + " instead.\n";

    // A log file that cannot be opened does not use the warning up.
    EXPECT_EQ(configure_logging(dir / "plain" / "logs"), std::nullopt);
    const auto path = configure_logging(root / "logs");
    ASSERT_EQ(path, root / "logs" / "application.log");
    // Neither configuring the same folder again nor asking for the root again repeats it.
    EXPECT_EQ(configure_logging(root / "logs"), path);
    EXPECT_EQ(storage_root_for("/usr/bin", refuse), root);
    logger().info("later");

    const std::string text = read(*path);
    EXPECT_EQ(occurrences(text, warning), 1u) << text;
    // The warning has to stand before the next record, which shows that it was written when the
    // file was set up.
    EXPECT_LT(text.find(warning), text.find("later")) << text;

    // A later log file does not get it again.
    const auto other = configure_logging(dir / "other");
    ASSERT_TRUE(other);
    logger().info("elsewhere");
    EXPECT_EQ(read(*other).find("not writable"), std::string::npos) << read(*other);

    // The buffer keeps its one copy for the project that opens first.
    std::size_t buffered = 0;
    // Counted by its text, because the buffer also holds the warning about the log folder that
    // failed and the records logged since.
    for (const auto& record : startup_buffer().snapshot()) {
        buffered += record.message.contains(QStringLiteral("is not writable")) ? 1 : 0;
    }
    EXPECT_EQ(buffered, 1u);
}

TEST_F(LoggingSetupTest, ExceptionReachesFileAndBufferWithItsTrace)
{
    TempDir dir;
    const auto path = configure_logging(dir.path());
    ASSERT_TRUE(path);
    logger("scanner").debug("dropped");
    logger("scanner").exception("Scan failed", std::runtime_error("disk gone"));

    const std::string text = read(*path);
    const std::string tail = " ERROR tessivar_file_vexo.scanner \u2014 Scan failed\nstd::runtime_error: disk gone\n";
    // The timestamp with its "Z" takes 24 characters. The exact size also shows that the debug
    // record was dropped, and it is asserted first because substr() throws when the text is
    // shorter than the offset.
    ASSERT_EQ(text.size(), 24 + tail.size()) << text;
    EXPECT_EQ(text.substr(24), tail);
    // The time itself varies, so only the marks at fixed places are checked: the space after the
    // date, the comma before the milliseconds and the closing "Z".
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[19], ',');
    EXPECT_EQ(text[23], 'Z');

    const auto records = startup_buffer().snapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Scan failed\nstd::runtime_error: disk gone");
    EXPECT_TRUE(records[0].at.endsWith("+00:00"));
}

TEST_F(LoggingSetupTest, QtMessagesReachTheBuffer)
{
    TempDir dir;
    ASSERT_TRUE(configure_logging(dir.path()));
    const QtMessageHandler previous = install_qt_message_handler();
    qDebug("not kept");
    qInfo("started");
    qWarning("disk %s", "low");
    qCCritical(mediaCategory) << "decoder lost";
    // The earlier handler is put back before the checks, so later Qt messages do not go through
    // this one.
    qInstallMessageHandler(previous);

    QStringList seen;
    for (const auto& r : startup_buffer().snapshot()) {
        seen << r.level + QLatin1Char('|') + r.logger + QLatin1Char('|') + r.message;
    }
    // Qt's critical level becomes ERROR, because CRITICAL is kept for fatal messages. A named
    // category is added to the logger name after "qt", while plain messages use "qt" alone.
    EXPECT_EQ(seen, QStringList({
                        "INFO|tessivar_file_vexo.qt|started",
                        "WARNING|tessivar_file_vexo.qt|disk low",
                        "ERROR|tessivar_file_vexo.qt.tsvo.media|decoder lost",
                    }));
    EXPECT_EQ(level_for_qt_message(QtFatalMsg), Level::Critical);
    // Warnings from the multimedia category are lowered to Debug, which the buffer does not keep.
    // Its critical messages and warnings from other Qt categories hold their level.
    EXPECT_EQ(level_for_qt_message(QtWarningMsg, "qt.multimedia.player"), Level::Debug);
    EXPECT_EQ(level_for_qt_message(QtCriticalMsg, "qt.multimedia.player"), Level::Error);
    EXPECT_EQ(level_for_qt_message(QtWarningMsg, "qt.widgets"), Level::Warning);
}

// Throws a message of two lines, so the test can see whether the report on standard error is kept
// to one.
class ThrowingHandler final : public LogHandler {
public:
    void handle(const LogRecord&) override { throw std::runtime_error("handler broke\nsecond line"); }
};

TEST_F(LoggingSetupTest, FailingHandlerIsReportedOnStandardErrorAndSwallowed)
{
    TempDir dir;
    // Attached before the buffer and the file handler, so its failure must not stop the record
    // from reaching them.
    attach_handler(std::make_shared<ThrowingHandler>());
    const auto path = configure_logging(dir.path());
    ASSERT_TRUE(path);

    ::testing::internal::CaptureStderr();
    logger().warning("still logged");
    const std::string error_output = ::testing::internal::GetCapturedStderr();

    // A single newline means that the line break inside the exception's message was not passed on
    // to standard error.
    EXPECT_EQ(std::count(error_output.begin(), error_output.end(), '\n'), 1) << error_output;
    EXPECT_NE(error_output.find("handler broke"), std::string::npos);
    // Only the warning itself is buffered; the handler's failure is not logged as a further
    // record.
    EXPECT_EQ(startup_buffer().size(), 1u);
    EXPECT_NE(read(*path).find("still logged"), std::string::npos);
}

} // namespace
