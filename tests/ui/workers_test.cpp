#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "core/errors.hpp"
#include "core/records/asset_records.hpp"
#include "ui/workers/background_read.hpp"
#include "ui/workers/clone_worker.hpp"
#include "ui/workers/controlled_worker.hpp"
#include "ui/workers/function_worker.hpp"
#include "ui/workers/quiet_stop.hpp"
#include "ui/workers/scan_worker.hpp"
#include "ui/workers/worker_set.hpp"

namespace tsvo::ui {
namespace {

using namespace std::chrono_literals;

// Processes events until `done` holds or the time runs out.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000)
{
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing an event. Signals from worker threads are queued for this thread and would not
    // arrive if the loop only slept.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void flush_deletions()
{
    // Repeated processEvents calls without a running event loop do not carry out deleteLater, so
    // those deletions have to be sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An engine loop as the scanner runs it: between files it waits at the
// pause point, then stops with OperationCancelled once cancelled.
struct FakeScanner {
    // Both values sit behind shared pointers, so a copy of the scanner handed to a worker still
    // reports to the one the test holds.
    std::shared_ptr<std::atomic<std::int64_t>> files = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<bool>> at_pause_point = std::make_shared<std::atomic<bool>>(false);

    ScanSummary scan(const QString& project, const ScanProgressCallback& progress, const CancelQuery& should_cancel,
                     const PauseWait& wait_if_paused) const
    {
        // The loop has no normal end; a scan leaves it only by throwing.
        for (;;) {
            *at_pause_point = true;
            // The pause comes before the cancel check. A cancel that ends the pause is then
            // noticed at once, without one more file being counted.
            wait_if_paused();
            *at_pause_point = false;
            if (should_cancel()) {
                throw OperationCancelled("Scan cancelled by operator.");
            }
            std::this_thread::sleep_for(1ms);
            const std::int64_t done = ++*files;
            progress(ScanProgress{done, 1, done * 10, project + QStringLiteral("/file")});
        }
    }
};

// A controlled operation that loops until cancelled.
ControlledWorker::Job looping_job(std::shared_ptr<std::atomic<int>> steps = std::make_shared<std::atomic<int>>(0))
{
    // The return type is spelled out because the body never returns a value and would otherwise be
    // taken as void. The shared counter is captured by value, so it lives as long as the job does.
    return [steps](const ProgressReport& report, const CancelQuery& cancelled, const PauseWait& pause) -> QVariant {
        for (;;) {
            pause();
            if (cancelled()) {
                throw OperationCancelled("Report cancelled by operator.");
            }
            std::this_thread::sleep_for(1ms);
            report(++*steps, 0, QStringLiteral("file"));
        }
    };
}

// A function worker's body that runs until released.
struct Latch {
    // A test that starts this job has to call release, since nothing else ends it.
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);

    FunctionWorker::Job job(int result = 7) const
    {
        // The job holds the flag itself and not the Latch, so it may outlive the object that made
        // it.
        return [open = open, result]() -> QVariant {
            while (!open->load()) {
                std::this_thread::sleep_for(1ms);
            }
            return result;
        };
    }
    void release() const { open->store(true); }
};

class WorkersTest : public ::testing::Test {
protected:
    // The objects local to a test are gone by now, so deletions they left behind are carried out
    // before the next test starts.
    void TearDown() override { flush_deletions(); }
};

TEST_F(WorkersTest, PauseBlocksTheEngineResumeContinuesAndCancelReleasesAPause)
{
    WorkerSet set;
    FakeScanner scanner;
    auto owned = ScanWorker::for_project(std::make_shared<const FakeScanner>(scanner), QStringLiteral("/p"));
    // The spy is attached before the start, so that the first progress signal cannot be missed.
    QSignalSpy progress(owned.get(), &ScanWorker::progress);
    std::vector<std::pair<QString, bool>> failures;
    ControllableWorker* worker = set.start_in_slot(
        WorkerSlot::scan, std::move(owned), nullptr,
        [&](const QString& message, bool cancelled) { failures.emplace_back(message, cancelled); });
    ASSERT_NE(worker, nullptr);
    // Some files have to be counted first, or the pause would be tested on an engine that had not
    // begun.
    ASSERT_TRUE(wait_until([&] { return *scanner.files > 3; }));

    // The result is the new state: true for paused, false for running again, and nullopt when the
    // slot has no running worker.
    EXPECT_EQ(set.toggle_pause(WorkerSlot::scan), std::optional<bool>(true));
    EXPECT_TRUE(set.slot_paused(WorkerSlot::scan));
    // Once at the pause point, the current file is done.
    ASSERT_TRUE(wait_until([&] { return scanner.at_pause_point->load(); }));
    // The flag is also true for an instant in each unpaused pass. Seeing it still set after 20 ms,
    // when a file takes about 1 ms, shows that the engine is really held.
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(scanner.at_pause_point->load());
    const std::int64_t paused_at = *scanner.files;
    // A running engine would count many files in this time, so an unchanged number is not a matter
    // of luck.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(*scanner.files, paused_at) << "a paused engine must not move on";
    EXPECT_TRUE(scanner.at_pause_point->load());

    EXPECT_EQ(set.toggle_pause(WorkerSlot::scan), std::optional<bool>(false));
    EXPECT_TRUE(wait_until([&] { return *scanner.files > paused_at + 3; })) << "resume must continue";

    // Paused again and this time never resumed, so that cancel alone has to free the engine.
    set.toggle_pause(WorkerSlot::scan);
    ASSERT_TRUE(wait_until([&] { return scanner.at_pause_point->load(); }));
    std::this_thread::sleep_for(20ms);
    QElapsedTimer clock;
    clock.start();
    worker->cancel();
    // Waiting here blocks the thread that delivers the handlers, so the failure can be seen only
    // after the next wait_until. The worker pointer is not used past that point, since the
    // clean-up may run there.
    ASSERT_TRUE(worker->wait(2000));
    EXPECT_LT(clock.elapsed(), 250) << "cancelling a paused scan must end it within about 150 ms";

    ASSERT_TRUE(wait_until([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front(), std::make_pair(QStringLiteral("Scan cancelled by operator."), true));
    ASSERT_FALSE(progress.isEmpty());
    const auto first = progress.first().first().value<ScanProgress>();
    EXPECT_EQ(first.current_path, QStringLiteral("/p/file"));
    EXPECT_EQ(first.bytes_total, first.files * 10);
}

TEST_F(WorkersTest, PausePointStopsBlockingWhenResumedOrCancelledFromAnotherThread)
{
    for (const bool by_cancel : {false, true}) {
        WorkerControl control;
        control.pause();
        std::atomic<bool> returned{false};
        std::thread engine([&] {
            control.wait_if_paused();
            returned = true;
        });
        // Long enough for the engine thread to reach the pause point; it must still be inside when
        // the flag is read.
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(returned.load());
        QElapsedTimer clock;
        clock.start();
        by_cancel ? control.cancel() : control.resume();
        // Joining returns only when wait_if_paused has, so the clock measures how long the release
        // took to be noticed.
        engine.join();
        EXPECT_LT(clock.elapsed(), 160);
        // The two ways out differ only in this flag, which tells a job whether to go on or to
        // throw.
        EXPECT_EQ(control.is_cancelled(), by_cancel);
        EXPECT_TRUE(control.is_running()) << "cancel also sets running";
    }
}

TEST_F(WorkersTest, FailuresCarryTheirTextAndWhetherTheyWereACancellation)
{
    struct Case {
        const char* name;
        std::function<QVariant()> body;
        QString message;
        bool cancelled;
    };
    // The type of the exception decides, not its text. "Stopped." counts as cancelled without the
    // word, while a file called Cancelled_take01.mov is a real error. A thrown value that is no
    // exception has no text to pass on and gets a fixed sentence.
    const std::vector<Case> cases = {
        {"operation cancelled", [] () -> QVariant { throw OperationCancelled("Restore cancelled by operator."); },
         QStringLiteral("Restore cancelled by operator."), true},
        {"cancelled without the word", [] () -> QVariant { throw OperationCancelled("Stopped."); },
         QStringLiteral("Stopped."), true},
        {"real error naming a Cancelled take",
         [] () -> QVariant { throw UnsafeFileOperationError("Cancelled_take01.mov already exists."); },
         QStringLiteral("Cancelled_take01.mov already exists."), false},
        {"os error", [] () -> QVariant { throw OsError(28, "[Errno 28] No space left on device"); },
         QStringLiteral("[Errno 28] No space left on device"), false},
        {"not an exception type", [] () -> QVariant { throw 42; },
         QStringLiteral("The background operation stopped with an unknown failure."), false},
    };
    WorkerSet set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handlers keep references to these locals, so the wait below must see the failure
        // before the round ends.
        std::optional<std::pair<QString, bool>> failure;
        bool succeeded = false;
        set.start_function(
            c.body, [&](const QVariant&) { succeeded = true; },
            [&](const QString& message, bool cancelled) { failure.emplace(message, cancelled); });
        // By the time the failure has arrived, a success handler that also ran would have left its
        // mark in succeeded.
        ASSERT_TRUE(wait_until([&] { return failure.has_value(); }));
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(failure->first, c.message);
        EXPECT_EQ(failure->second, c.cancelled);
        EXPECT_EQ(is_quiet_stop(failure->first, failure->second), c.cancelled);
    }
}

TEST_F(WorkersTest, TextAloneFallsBackToTheWordCancelledInAnyCase)
{
    // Without a flag the text is searched for the word in any case. The last line has the word
    // too, but its flag says false, and a given flag wins.
    EXPECT_TRUE(is_quiet_stop(QStringLiteral("Health verification CANCELLED."), std::nullopt));
    EXPECT_TRUE(is_quiet_stop(QStringLiteral("Cancelled by operator."), std::nullopt));
    EXPECT_FALSE(is_quiet_stop(QStringLiteral("Disk is full."), std::nullopt));
    EXPECT_FALSE(is_quiet_stop(QStringLiteral("Cancelled_take01.mov already exists."), false));
}

TEST_F(WorkersTest, ResultsTravelAsVariantsFromEveryWorkerType)
{
    WorkerSet set;
    // The vector has no lock: it relies on the handlers being run in this thread, inside
    // wait_until.
    std::vector<QVariant> results;
    const auto keep = [&](const QVariant& result) { results.push_back(result); };
    // The jobs return plain values such as a string, 3 or 4.5, and one returns nothing; the
    // workers turn each into a QVariant.
    set.start(FunctionWorker::create([] { return QStringLiteral("opened"); }), keep, nullptr);
    set.start(FunctionWorker::create([] {}), keep, nullptr);
    set.start(ControlledWorker::create([](const ProgressReport& report, const CancelQuery&, const PauseWait& pause) {
                  pause();
                  report(1, 1, QStringLiteral("a"));
                  return 3;
              }),
              keep, nullptr);
    set.start(CloneWorker::create([](const ProgressReport&, const CancelQuery&, const PauseWait&) { return 4.5; }), keep,
              nullptr);
    set.start(std::make_unique<ScanWorker>([](const ScanProgressCallback&, const CancelQuery&, const PauseWait&) {
                  return ScanSummary{.scan_id = 9, .files = 2};
              }),
              keep, nullptr);
    ASSERT_TRUE(wait_until([&] { return results.size() == 5; }));
    // The workers finish in no fixed order, so results are looked up by value and not by position.
    const auto has = [&](const QVariant& wanted) {
        return std::find(results.begin(), results.end(), wanted) != results.end();
    };
    EXPECT_TRUE(has(QVariant(QStringLiteral("opened"))));
    EXPECT_TRUE(has(QVariant())) << "a void function succeeds with an empty result";
    EXPECT_TRUE(has(QVariant(3)));
    EXPECT_TRUE(has(QVariant(4.5)));
    EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const QVariant& v) {
        return v.canConvert<ScanSummary>() && v.value<ScanSummary>() == ScanSummary{.scan_id = 9, .files = 2};
    }));
    ASSERT_TRUE(wait_until([&] { return set.size() == 0; })) << "finished workers leave the set";
}

// The page pattern: the slot is held from start until the page's handler
// clears it, and the handler runs while the worker is still registered.
TEST_F(WorkersTest, PageHandlerRunsBeforeTheFinishedCleanUpAndClearsTheSlot)
{
    struct Page {
        bool start_enabled = true;
        qint64 bar_maximum = 0;  // 0..0 is the busy range
        qint64 bar_value = 0;
        QString text;
    } page;

    WorkerSet set;
    auto steps = std::make_shared<std::atomic<int>>(0);
    auto owned = ControlledWorker::create([](const ProgressReport& report, const CancelQuery&, const PauseWait&) {
        report(1, 4, QStringLiteral("A001.mov"));
        report(4, 4, QStringLiteral("A004.mov"));
        return QStringLiteral("report.pdf");
    });
    QObject::connect(owned.get(), &ControlledWorker::progress, [&](qint64 current, qint64 total, const QString& path) {
        // A total of 0 means that the amount is unknown, so the bar keeps its range and only the
        // text changes. Here the reports 1 of 4 and 4 of 4 leave it at 4 of 4.
        if (total != 0) {
            page.bar_maximum = total;
            page.bar_value = current;
        }
        page.text = path;
    });
    // Taken before the start, because owned is empty once it has been moved into the set.
    BackgroundWorker* seen = owned.get();
    bool registered_in_handler = false;
    bool slot_held_in_handler = false;
    page.start_enabled = false;
    ASSERT_NE(set.start_in_slot(
                  WorkerSlot::report, std::move(owned),
                  [&](const QVariant& result) {
                      registered_in_handler = set.contains(seen);
                      slot_held_in_handler = set.slot_worker(WorkerSlot::report) == seen;
                      set.clear_slot(WorkerSlot::report);
                      page.start_enabled = true;
                      page.text = result.toString();
                  },
                  nullptr),
              nullptr);

    // The first job may already be done, but no events have been processed since its start. Its
    // handler has not cleared the slot, which is therefore still busy.
    EXPECT_EQ(set.start_in_slot(WorkerSlot::report, ControlledWorker::create(looping_job(steps)), nullptr, nullptr),
              nullptr)
        << "a busy slot refuses a second start";
    ASSERT_TRUE(wait_until([&] { return page.start_enabled; }));
    EXPECT_TRUE(registered_in_handler) << "the result handler runs before the finished clean-up";
    EXPECT_TRUE(slot_held_in_handler) << "finishing does not clear the slot";
    EXPECT_EQ(page.text, QStringLiteral("report.pdf"));
    EXPECT_EQ(page.bar_maximum, 4);
    EXPECT_EQ(page.bar_value, 4);
    EXPECT_FALSE(set.slot_busy(WorkerSlot::report));
    // Leaving the set is a later step than the result handler, so it needs a wait of its own.
    ASSERT_TRUE(wait_until([&] { return set.size() == 0; }));
    EXPECT_EQ(*steps, 0) << "the refused worker never ran";
}

TEST_F(WorkersTest, EscWithoutControllableWorkSaysSoEvenWhileAFunctionWorkerRuns)
{
    WorkerSet set;
    QSignalSpy status(&set, &WorkerSet::status_message);
    EXPECT_TRUE(set.stop_active_work().empty());

    Latch latch;
    set.start_function(latch.job(), nullptr, nullptr);
    // The function worker is running, yet it cannot be cancelled, so the answer is the same as
    // with no work at all.
    EXPECT_TRUE(set.stop_active_work().empty());
    EXPECT_EQ(set.toggle_pause(WorkerSlot::scan), std::nullopt) << "pause is ignored without a running worker";

    // One message for each stop request; the ignored toggle_pause adds none.
    ASSERT_EQ(status.count(), 2);
    for (const QList<QVariant>& arguments : status) {
        EXPECT_EQ(arguments.at(0).toString(), QStringLiteral("No cancellable background workflow is active"));
        EXPECT_EQ(arguments.at(1).toInt(), 3000);
    }
    // The set is destroyed at the end of the test and waits for this job, so it must be let go
    // first.
    latch.release();
}

TEST_F(WorkersTest, EscCancelsScanAndReportButLeavesFunctionWorkersRunning)
{
    WorkerSet set;
    FakeScanner scanner;
    std::vector<WorkerSlot> quiet_stops;
    const auto page_failure = [&](WorkerSlot slot) {
        // The slot is copied into the handler because the parameter is gone when the handler runs.
        // The set and the list are reached by reference and outlive it.
        return [&, slot](const QString&, bool cancelled) {
            set.clear_slot(slot);
            if (is_quiet_stop({}, cancelled)) {
                quiet_stops.push_back(slot);
            }
        };
    };
    QString report_page_text;
    // A cancel step takes the place of the plain cancel for its slot, so it has to call
    // cancel_slot itself before it updates the page. The scan slot has no step and is cancelled
    // directly.
    set.set_cancel_step(WorkerSlot::report, [&] {
        set.cancel_slot(WorkerSlot::report);
        report_page_text = QStringLiteral("Cancelling report\u2026");
    });
    set.start_in_slot(WorkerSlot::scan,
                      ScanWorker::for_project(std::make_shared<const FakeScanner>(scanner), QStringLiteral("/p")),
                      nullptr, page_failure(WorkerSlot::scan));
    set.start_in_slot(WorkerSlot::report, ControlledWorker::create(looping_job()), nullptr,
                      page_failure(WorkerSlot::report));
    Latch latch;
    std::optional<QVariant> opened;
    BackgroundWorker* open = set.start_function(latch.job(5), [&](const QVariant& result) { opened = result; }, nullptr);
    EXPECT_EQ(set.running_count(), 3);

    QSignalSpy status(&set, &WorkerSet::status_message);
    // The result names the stopped slots with scan before report. It comes back before the workers
    // have ended; their failures follow as events.
    EXPECT_EQ(set.stop_active_work(), (std::vector<WorkerSlot>{WorkerSlot::scan, WorkerSlot::report}));
    EXPECT_EQ(report_page_text, QStringLiteral("Cancelling report\u2026"));
    ASSERT_TRUE(wait_until([&] { return quiet_stops.size() == 2; }));
    EXPECT_TRUE(status.isEmpty());
    // Both controllable workers have reported by now, so the one still running is the function
    // worker.
    EXPECT_TRUE(open->isRunning());
    EXPECT_EQ(set.running_count(), 1);

    latch.release();
    ASSERT_TRUE(wait_until([&] { return opened.has_value(); }));
    EXPECT_EQ(opened->toInt(), 5);
}

TEST_F(WorkersTest, DecliningTheCloseQuestionKeepsEverythingRunning)
{
    WorkerSet set;
    EXPECT_FALSE(set.has_running_work());
    // With no work there is nothing to confirm, so even an answer of false lets the window close.
    EXPECT_TRUE(set.close(false)) << "nothing running closes without asking";

    Latch latch;
    BackgroundWorker* rename = set.start_function(latch.job(), nullptr, nullptr);
    ControllableWorker* scan = set.start_in_slot(WorkerSlot::scan,
                                                 ScanWorker::for_project(std::make_shared<const FakeScanner>(),
                                                                         QStringLiteral("/p")),
                                                 nullptr, nullptr);
    EXPECT_TRUE(set.has_running_work());
    // A refusal returns false and leaves the workers alone: both still run and the scan has not
    // been asked to cancel.
    EXPECT_FALSE(set.close(false));
    EXPECT_TRUE(rename->isRunning());
    EXPECT_TRUE(scan->isRunning());
    EXPECT_FALSE(scan->is_cancel_requested());
    // The answer has been checked, so both jobs are told to end; otherwise the set could not be
    // destroyed.
    latch.release();
    scan->cancel();
}

TEST_F(WorkersTest, ConfirmedCloseCancelsControllableWorkAndWaitsForFunctionWorkersToFinish)
{
    WorkerSet set;
    EXPECT_EQ(set.close_wait_ms(), 3000u);
    set.set_close_wait_ms(50);  // shorter than the rename, which must still be waited for
    std::atomic<bool> rename_done{false};
    BackgroundWorker* rename = set.start_function(
        [&]() -> QVariant {
            // At 400 ms the job lasts eight times the limit of 50 ms, so a close that applied the
            // limit to it would return before rename_done is set.
            std::this_thread::sleep_for(400ms);
            rename_done = true;
            return {};
        },
        nullptr, nullptr);
    ControllableWorker* scan = set.start_in_slot(
        WorkerSlot::scan, ScanWorker::for_project(std::make_shared<const FakeScanner>(), QStringLiteral("/p")), nullptr,
        nullptr);
    set.toggle_pause(WorkerSlot::scan);  // a paused scan is released by the cancel

    QStringList status;
    // The callback is called before close returns, which is why the list can be read without
    // processing events.
    EXPECT_TRUE(set.close(true, [&](const QString& text) { status << text; }));
    EXPECT_TRUE(rename_done.load()) << "work that changes files is never abandoned";
    EXPECT_TRUE(rename->isFinished());
    EXPECT_TRUE(scan->is_cancel_requested());
    EXPECT_TRUE(scan->isFinished());
    // Only the function worker is counted in the message. The scan is running too, but it is
    // cancelled instead of waited out.
    EXPECT_EQ(status, QStringList{QStringLiteral("Waiting for 1 background operation to finish before closing\u2026")});
}

TEST_F(WorkersTest, ConfirmedCloseWaitsOnlyTheLimitForAControllableWorkerThatKeepsGoing)
{
    // The flag is shared with the job, which may still be reading it when the inner scope is left.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    ControllableWorker* stubborn = nullptr;
    {
        WorkerSet set;
        set.set_close_wait_ms(300);
        stubborn = set.start_in_slot(WorkerSlot::health,
                                     ControlledWorker::create([stop](const ProgressReport&, const CancelQuery&,
                                                                     const PauseWait&) {
                                         // The job never looks at its cancel query, so cancelling
                                         // has no effect and only the time limit lets close
                                         // return.
                                         while (!stop->load()) {
                                             std::this_thread::sleep_for(5ms);
                                         }
                                     }),
                                     nullptr, nullptr);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(set.close(true));
        // The lower bound is 10 ms under the limit of 300 to allow for coarse timers; the upper
        // one shows that close did not wait for the job itself.
        EXPECT_GE(clock.elapsed(), 290);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_TRUE(stubborn->isRunning());
        // Set before the scope ends, because the destructor waits without a way to stop this job.
        stop->store(true);
        // Leaving the scope destroys the set, which waits for the thread
        // instead of destroying it while it runs.
    }
}

} // namespace
} // namespace tsvo::ui

namespace tsvo::ui {
namespace {

// A read asked for while another runs is not lost: it waits, a newer
// request replaces it, and the newest request is answered last.
TEST_F(WorkersTest, BackgroundReadAnswersTheNewestRequestAfterTheOneUnderWay)
{
    BackgroundRead read;
    std::atomic<bool> release{false};
    std::vector<int> applied;
    std::vector<QString> failures;
    const auto failed = [&](const QString& message) { failures.push_back(message); };

    // The result tells whether the read began at once: true here, and false for the two below,
    // which are asked for while this one is held.
    EXPECT_TRUE(read.start<int>(
        [&] {
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
            return 1;
        },
        [&](const int& value) { applied.push_back(value); }, failed));
    EXPECT_FALSE(read.start<int>([] { return 2; }, [&](const int& value) { applied.push_back(value); }, failed));
    // This request takes the place of the one that would return 2, so 2 is never applied. Its
    // exception reaches the failure handler as plain text.
    EXPECT_FALSE(read.start<int>([]() -> int { throw std::runtime_error("asset.db is locked"); },
                                 [&](const int& value) { applied.push_back(value); }, failed));
    EXPECT_TRUE(read.running());

    release = true;
    // The read counts as running until the waiting request has been answered too, so both outcomes
    // are in place after this line.
    ASSERT_TRUE(wait_until([&] { return !read.running(); }));
    EXPECT_EQ(applied, std::vector<int>{1});
    EXPECT_EQ(failures, std::vector<QString>{"asset.db is locked"});
}

} // namespace
} // namespace tsvo::ui
