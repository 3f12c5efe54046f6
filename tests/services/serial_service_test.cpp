/*
 * Draws serial numbers for the fixture's project and checks them through the returned values and
 * through queries on serial.db. Named counters give formatted strings. Batches give runs of
 * integers that are also written down, with one allocation row per number and a profile that holds
 * the last number of its scope. Where a state is slow to reach by drawing, or hangs on the clock,
 * a test writes it into the database by hand and goes on through the service.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"
#include "utilities/identity.hpp"

namespace tsvo {
namespace {

class SerialServiceTest : public tsvo::testing::ProjectFixture {
protected:
    std::int64_t allocations() const { return scalar("serial.db", "SELECT count(*) FROM serial_allocations"); }

    SerialService serials{connect()};
};

TEST_F(SerialServiceTest, CountersStartAtOneAndGrowPastEightDigits)
{
    EXPECT_EQ(serials.next_operation_serial(project), "TSVO-OP-00000001");
    EXPECT_EQ(serials.next_operation_serial(project), "TSVO-OP-00000002");
    EXPECT_EQ(serials.next_report_serial(project), "TSVO-REPORT-00000001");
    EXPECT_EQ(serials.next(project, "brand-new", "NEW"), "NEW-00000001");

    // Eight nines fill the padding completely. The next draw gives 100000000, nine digits, so the
    // padding is a minimum width and cuts nothing off.
    connect().connect(project, "serial.db",
                      [](db::Connection& c) { c.execute("UPDATE counters SET value = 99999999 WHERE name = 'report'"); });
    EXPECT_EQ(serials.next_report_serial(project), "TSVO-REPORT-100000000");
}

TEST_F(SerialServiceTest, ReservationsContinueTheScopeAndRecordEveryNumber)
{
    SerialBatchOptions options;
    options.camera = "CAM";
    options.prefix = "A001";
    options.operation_serial = "TSVO-OP-00000009";
    EXPECT_EQ(serials.reserve_batch(project, 3, options), (std::vector<std::int64_t>{1, 2, 3}));
    // Other case and outer blanks still mean the same scope, since its key holds trimmed
    // lower-case text. Taken as typed, this batch would start again at 1 instead of 4.
    options.camera = " cam ";
    EXPECT_EQ(serials.reserve_batch(project, 2, options), (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(allocations(), 5);

    const auto profiles = serials.profiles(project);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].last_serial, 5);
    EXPECT_EQ(profiles[0].camera, "CAM") << "the first reservation's text is kept";
    EXPECT_EQ(profiles[0].project, "Night Shoot");
    EXPECT_EQ(profiles[0].user, os_user_name());
    EXPECT_EQ(profiles[0].scope_key, project.project_id + "||cam|a001");
    EXPECT_EQ(scalar("serial.db", "SELECT count(*) FROM serial_allocations WHERE operation_serial = 'TSVO-OP-00000009'"),
              5);

    // A preview shows what comes next and takes nothing.
    EXPECT_EQ(serials.peek_batch(project, 2, options), (std::vector<std::int64_t>{6, 7}));
    EXPECT_EQ(allocations(), 5);
    EXPECT_EQ(serials.profiles(project)[0].last_serial, 5);
}

TEST_F(SerialServiceTest, EmptyPrefixFollowsTheProjectNameInPreviewAndReservation)
{
    SerialBatchOptions options;
    options.separator = "-";
    // Nothing is reserved yet, so the preview works without a stored profile. It must derive the
    // same prefix from the project name as the reservation does, or the last preview would answer
    // 1 instead of 3.
    EXPECT_EQ(serials.peek_batch(project, 2, options), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(serials.reserve_batch(project, 2, options), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(serials.profiles(project)[0].prefix, "NIGHT-SHOOT");
    EXPECT_EQ(serials.peek_batch(project, 1, options), (std::vector<std::int64_t>{3}));
}

TEST_F(SerialServiceTest, PaddingIsClampedAndEmptyBatchesWriteNothing)
{
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {{0, 1}, {-3, 1}, {7, 7}, {40, 12}};
    for (const auto& [asked, stored] : cases) {
        SerialBatchOptions options;
        options.prefix = QString::number(asked);
        options.padding = asked;
        serials.reserve_batch(project, 1, options);
        EXPECT_EQ(scalar("serial.db", "SELECT padding FROM serial_profiles WHERE prefix = '" + std::to_string(asked) + "'"),
                  stored);
    }
    const auto before = allocations();
    EXPECT_TRUE(serials.reserve_batch(project, 0).empty());
    EXPECT_TRUE(serials.peek_batch(project, -1).empty());
    EXPECT_EQ(allocations(), before);
}

TEST_F(SerialServiceTest, ProfilesComeNewestFirstWithinTheLimit)
{
    for (const auto* prefix : {"A", "B", "C"}) {
        SerialBatchOptions options;
        options.prefix = prefix;
        serials.reserve_batch(project, 1, options);
    }
    // C was drawn last, so the old date shows that updated_at decides. A and B may share a time
    // stamp, so their order is left open.
    connect().connect(project, "serial.db", [](db::Connection& c) {
        c.execute("UPDATE serial_profiles SET updated_at = '2001-01-01T00:00:00.000Z' WHERE prefix = 'C'");
    });
    const auto newest = serials.profiles(project, 2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_NE(newest[0].prefix, "C");
    EXPECT_NE(newest[1].prefix, "C");
    EXPECT_EQ(serials.profiles(project, 0).size(), 1u) << "limit is clamped to at least one";
}

TEST_F(SerialServiceTest, ConcurrentThreadsNeverShareANumber)
{
    constexpr int per_thread = 25;
    std::vector<QString> drawn[3];
    std::vector<std::thread> threads;
    for (auto& list : drawn) {
        threads.emplace_back([&] {
            // With a service per thread, uniqueness can't come from state inside one object; it
            // has to hold in the shared database.
            const SerialService own(connect());
            for (int i = 0; i < per_thread; ++i) {
                list.push_back(own.next_operation_serial(project));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<QString> all;
    for (const auto& list : drawn) {
        all.insert(list.begin(), list.end());
    }
    // A number drawn twice would collapse in the set and leave fewer than 3 * 25 = 75. With 75
    // distinct values, a first of 1 and a last of 75 rule out gaps too; zero padding makes text
    // order match number order.
    ASSERT_EQ(all.size(), 3u * per_thread);
    EXPECT_EQ(*all.begin(), "TSVO-OP-00000001");
    EXPECT_EQ(*all.rbegin(), "TSVO-OP-00000075");
}

} // namespace
} // namespace tsvo
