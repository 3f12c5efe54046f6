/*
 * Runs the scan and assets commands inside the test process, without the tsvo front end, and
 * checks their output, usage errors and reaction to an interrupt. Each call parses its arguments,
 * runs the command against string streams and turns exceptions into exit statuses. Being in one
 * process lets the interrupt test inspect the signal handler after the scan, but it also means
 * that stray signals reach the test program itself.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <sstream>
#include <thread>

#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "tsvo/command.hpp"

namespace tsvo::cli {

// Declared outside the unnamed namespace; inside it they would name new functions local to this
// file and would not link to the real ones.
Command scan_command();
Command assets_command();

namespace {

using tsvo::testing::write_file;

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Parses and runs one command the way the tsvo front end does, including
// its mapping of failures to exit statuses.
Outcome run_command(const Command& command, const QStringList& arguments, const std::filesystem::path& state)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption({"h", "help"}, "Show this help."));
    command.declare_options(parser);
    QStringList argv = arguments;
    // The parser skips the first argument as the program name, so one must be put in front or the
    // folder would be lost.
    argv.prepend("tsvo " + command.name);
    // Uses parse, which returns false on a bad option; process would print the error and end the
    // test program.
    if (!parser.parse(argv)) {
        return {EXIT_USAGE, {}, parser.errorText().toStdString()};
    }
    std::ostringstream out;
    std::ostringstream err;
    Context context(out, err, Environment{state});
    int status = EXIT_OK;
    try {
        status = command.run(parser, context);
    } catch (const UsageError& error) {
        // Usage errors have their own handler ahead of the general one, so they keep the status
        // for a wrong command line instead of that for a refusal.
        err << error.what() << "\n";
        status = EXIT_USAGE;
    } catch (const std::exception& error) {
        err << error.what() << "\n";
        status = EXIT_REFUSED;
    }
    return {status, out.str(), err.str()};
}

class ScanCliTest : public ::testing::Test {
protected:
    void SetUp() override { foundation.create(dir.path(), "Night Shoot"); }
    QString folder() const { return QString::fromStdString(dir.path().string()); }
    Outcome scan(const QStringList& options = {}) { return run_command(scan_command(), QStringList{folder()} + options, state / "data"); }
    Outcome assets(const QStringList& options = {})
    {
        return run_command(assets_command(), QStringList{folder()} + options, state / "data");
    }

    tsvo::testing::TempDir dir;
    // A second temporary folder, so that the commands' own data is not written into the project
    // being scanned.
    tsvo::testing::TempDir state;
    db::ProjectDatabaseFoundation foundation;
};

TEST_F(ScanCliTest, ScanPrintsTheSummaryAndAssetsListsTheIndex)
{
    write_file(dir / "A/clip.mov", "1234");
    write_file(dir / "notes.txt", "12");

    // With a batch size of 1, two files already take more than one batch, and the summary must
    // still count both.
    const Outcome text = scan({"--batch-size", "1"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("files: 2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("folders: 2"), std::string::npos) << text.out;

    write_file(dir / "A/more.mov", "1");
    const Outcome json = scan({"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto summary = nlohmann::json::parse(json.out);
    // The second scan counts all files present, not just the new one: 3 files, with 4 + 2 + 1 = 7
    // bytes.
    EXPECT_EQ(summary["files"], 3);
    EXPECT_EQ(summary["bytes_total"], 7);
    EXPECT_EQ(summary["missing"], 0);

    const auto listed = nlohmann::json::parse(assets({"--json"}).out);
    ASSERT_EQ(listed.size(), 3u);
    // Files at the project's root are listed before those in folders; sorted by plain path,
    // "A/clip.mov" would come first.
    EXPECT_EQ(listed[0]["relative_path"], "notes.txt");
    EXPECT_EQ(listed[1]["relative_path"], "A/clip.mov");
    EXPECT_EQ(listed[1]["mime_type"], "video/quicktime");
    EXPECT_EQ(nlohmann::json::parse(assets({"--limit", "1", "--json"}).out).size(), 1u);

    EXPECT_EQ(scan({"--batch-size", "0"}).status, EXIT_USAGE);
    EXPECT_EQ(scan({"--batch-size", "many"}).status, EXIT_USAGE);
    EXPECT_EQ(assets({"--limit", "x"}).status, EXIT_USAGE);
}

// Atomic because the handler can run at any moment and on either thread.
std::atomic<int> stray_interrupts{0};
extern "C" void count_interrupt(int)
{
    stray_interrupts.fetch_add(1);
}

TEST_F(ScanCliTest, CtrlCCancelsTheScanAndRestoresTheHandler)
{
    // 40 folders of 100 empty files give the scan 4000 entries to work through, so that interrupts
    // arrive while it is running.
    for (int folder_index = 0; folder_index < 40; ++folder_index) {
        for (int file_index = 0; file_index < 100; ++file_index) {
            write_file(dir / ("F" + std::to_string(folder_index)) / ("f" + std::to_string(file_index)), "");
        }
    }
    // Interrupts that land outside the scan reach this handler, not the
    // default one that would end the test program.
    struct sigaction ours {};
    ours.sa_handler = count_interrupt;
    sigemptyset(&ours.sa_mask);
    struct sigaction saved {};
    // Installed before the thread starts, as the very first interrupt would otherwise end the
    // program.
    ASSERT_EQ(::sigaction(SIGINT, &ours, &saved), 0);

    std::atomic<bool> done{false};
    std::thread operator_thread([&] {
        // Interrupts are repeated every 2 ms because the thread cannot know when the scan has put
        // its own handler in place; those that come too early or too late are merely counted.
        while (!done.load()) {
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const Outcome outcome = scan();
    done = true;
    // The sender is joined before the saved handler is put back, so no interrupt can reach that
    // one.
    operator_thread.join();

    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
    ::sigaction(SIGINT, &saved, nullptr);
    // The scan must leave behind the handler it found, not its own or the default.
    EXPECT_EQ(after.sa_handler, &count_interrupt);
    EXPECT_EQ(outcome.status, EXIT_REFUSED);
    EXPECT_EQ(outcome.err, "Scan cancelled by operator.\n");
    // A cancelled scan prints no summary, so partial counts cannot be taken for a result.
    EXPECT_TRUE(outcome.out.empty());
}

} // namespace
} // namespace tsvo::cli
