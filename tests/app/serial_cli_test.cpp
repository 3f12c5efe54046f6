/*
 * Checks the serial subcommands against a fresh temporary project: the numbers they print, the
 * profiles they store and the exit statuses they return. The first test goes through run_cli. The
 * second sets shell loops of real tsvo processes against threads of this process that call
 * SerialService directly, and then pools both outputs. Since the workers share nothing but the one
 * project, the pool shows whether drawing a number is atomic across processes as well as threads.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <nlohmann/json.hpp>

#include <set>
#include <thread>

#include "database/project_database_foundation.hpp"
#include "services/serial_service.hpp"
#include "support/temp_dir.hpp"
#include "cli_runner.hpp"

namespace tsvo::cli {
namespace {


class SerialCliTest : public ::testing::Test {
protected:
    // The commands are given only a folder path, so the project must exist there before a test
    // body runs.
    void SetUp() override { project = foundation.create(dir.path(), "Night Shoot"); }
    QString folder() const { return QString::fromStdString(dir.path().string()); }

    tsvo::testing::TempDir dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
};

TEST_F(SerialCliTest, NextReserveAndProfiles)
{
    EXPECT_EQ(run_cli({"serial", "next", folder()}).out, "TSVO-OP-00000001\n");
    // Each counter runs on its own: report starts at 1 although the operation counter has already
    // been drawn.
    EXPECT_EQ(run_cli({"serial", "next", folder(), "--counter", "report"}).out, "TSVO-REPORT-00000001\n");

    const Result reserved = run_cli({"serial", "reserve", folder(), "--count", "3", "--camera", "A", "--padding", "4"});
    ASSERT_EQ(reserved.status, 0) << reserved.err;
    EXPECT_EQ(reserved.out, "0001\n0002\n0003\n");

    // Camera "a" continues the profile of "A": 1 to 3 are taken, so two more give 4 and 5. A
    // second profile would start at 1 again.
    const Result json = run_cli({"serial", "reserve", folder(), "--count", "2", "--camera", "a", "--json"});
    const auto result = nlohmann::json::parse(json.out);
    EXPECT_EQ(result["serials"], nlohmann::json::array({4, 5}));
    EXPECT_EQ(result["prefix"], "NIGHT_SHOOT");

    const auto profiles = nlohmann::json::parse(run_cli({"serial", "profiles", folder(), "--json"}).out);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]["last_serial"], 5);
    EXPECT_EQ(profiles[0]["camera"], "A");
    // The latest reservation sets the padding. The first asked for 4, the second gave none, and
    // the profile now reads 6.
    EXPECT_EQ(profiles[0]["padding"], 6);

    EXPECT_EQ(run_cli({"serial", "next", folder(), "--counter", "checkpoint"}).status, 2);
    EXPECT_EQ(run_cli({"serial", "reserve", folder()}).status, 2);
    EXPECT_EQ(run_cli({"serial", "reserve", folder(), "--count", "many"}).status, 2);
}

TEST_F(SerialCliTest, ProcessesAndThreadsDrawingTogetherGetEveryNumberOnce)
{
    constexpr int per_worker = 15;
    const QString tsvo = QStringLiteral(TSVO_BINARY_DIR) + "/tsvo";
    // With sh -c the arguments after the script become $0 and $1, so the paths need no quoting
    // inside it. Without "|| exit 1" a failed draw in mid-loop would be hidden by the status of
    // the last one.
    const QString loop = QStringLiteral("for i in $(seq %1); do \"$0\" serial next \"$1\" || exit 1; done").arg(per_worker);
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 2; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start("/bin/sh", {"-c", loop, tsvo, folder()});
        ASSERT_TRUE(process->waitForStarted());
        processes.push_back(std::move(process));
    }
    // Each thread fills its own list, so no lock is needed; the lists are read only after the
    // joins.
    std::vector<QString> drawn[2];
    std::vector<std::thread> threads;
    for (auto& list : drawn) {
        threads.emplace_back([&] {
            const SerialService serials(foundation.connection_factory());
            for (int i = 0; i < per_worker; ++i) {
                list.push_back(serials.next_operation_serial(project));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A multiset keeps a number drawn twice, where a set would drop it. Its text order is also
    // number order, because the serials are zero-padded to 8 digits.
    std::multiset<QString> all;
    for (const auto& list : drawn) {
        all.insert(list.begin(), list.end());
    }
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        for (const auto& line : QString::fromUtf8(process->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            all.insert(line);
        }
    }
    // Two processes and two threads draw 15 each, so the pool must be exactly 1 to 60.
    ASSERT_EQ(all.size(), 4u * per_worker);
    int expected = 1;
    for (const auto& serial : all) {
        EXPECT_EQ(serial, QStringLiteral("TSVO-OP-%1").arg(expected++, 8, 10, QLatin1Char('0')));
    }
}

} // namespace
} // namespace tsvo::cli
