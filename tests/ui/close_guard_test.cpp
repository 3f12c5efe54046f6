/*
 * Checks that confirm_close follows the operator's answer even if the background work ends while
 * the question is still open. Each case starts a short job, asks to close, and holds the scripted
 * answer back until the job is done.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/support/prompts.hpp"
#include "ui/workers/worker_set.hpp"
#include "ui/workspace/close_guard.hpp"

namespace tsvo::ui {
namespace {

using namespace std::chrono_literals;

// Answers the close question only after the running work has finished, as
// an operator who leaves the question open does.
class SlowAnswer : public ScriptedPrompts {
public:
    explicit SlowAnswer(WorkerSet& workers) : workers_(workers) {}

    QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) override
    {
        QElapsedTimer waited;
        waited.start();
        // Events are processed while waiting because this loop blocks the thread that would
        // otherwise run them. The ten second cap lets the test go on to its checks if the work
        // never ends.
        while (workers_.has_running_work() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        return ScriptedPrompts::message(parent, request);
    }

private:
    WorkerSet& workers_;
};

TEST(CloseGuardTest, TheAnswerDecidesEvenWhenTheWorkEndedWhileAsked)
{
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool closes;
    };
    for (const Case& c : {Case{"cancel keeps the window", QMessageBox::Cancel, false},
                          Case{"escape keeps the window", QMessageBox::NoButton, false},
                          Case{"close closes", QMessageBox::Close, true}}) {
        SCOPED_TRACE(c.name);
        WorkerSet workers;
        SlowAnswer answers(workers);
        ScopedPrompts scoped(answers);
        answers.message_answers.push_back(c.answer);
        // The job sleeps so that it is still running when confirm_close looks; one that ended at
        // once might leave nothing to ask about.
        workers.start_function(
            []() -> QVariant {
                std::this_thread::sleep_for(100ms);
                return {};
            },
            nullptr, nullptr);

        EXPECT_EQ(confirm_close(workers, nullptr, {}), c.closes);
        // Exactly one question per case: the work ending meanwhile must neither skip it nor ask it
        // again.
        EXPECT_EQ(answers.messages.size(), 1u);
    }
}

} // namespace
} // namespace tsvo::ui
