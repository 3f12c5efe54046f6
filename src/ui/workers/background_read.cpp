/*
 * Runs one read at a time on its own thread and hands the outcome back through the event loop. The
 * running flag and the waiting request are touched only on the interface thread, which is why they
 * need no lock; start() must be called there.
 */
#include "ui/workers/background_read.hpp"

#include <QMetaObject>
#include <QPointer>

#include <exception>

namespace tsvo::ui {

BackgroundRead::BackgroundRead(QObject* parent) : QObject(parent) {}

BackgroundRead::~BackgroundRead()
{
    // Joining first means the thread cannot post to a destroyed object.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool BackgroundRead::start_erased(ErasedRead read, FailureHandler failed)
{
    if (running_) {
        waiting_ = Waiting{std::move(read), std::move(failed)};
        return false;
    }
    launch(std::move(read), std::move(failed));
    return true;
}

void BackgroundRead::launch(ErasedRead read, FailureHandler failed)
{
    // Assigning over a thread that is still joinable would end the program.
    if (thread_.joinable()) {
        thread_.join();   // finished: its result was delivered
    }
    running_ = true;
    thread_ = std::thread([this, read = std::move(read), failed = std::move(failed)] {
        std::function<void()> deliver;
        try {
            deliver = read();
        } catch (const std::exception& error) {
            deliver = [failed, message = QString::fromUtf8(error.what())] {
                if (failed) {
                    failed(message);
                }
            };
        } catch (...) {
            deliver = [failed] {
                if (failed) {
                    failed(QStringLiteral("Unknown error"));
                }
            };
        }
        // Delivered on the interface thread; dropped with the reader.
        QMetaObject::invokeMethod(
            this,
            [this, deliver = std::move(deliver)] {
                // Cleared before delivery so the handler may start another read itself; the check
                // afterwards then avoids launching a second one beside it.
                running_ = false;
                deliver();
                if (waiting_ && !running_) {
                    Waiting next = std::move(*waiting_);
                    waiting_.reset();
                    launch(std::move(next.read), std::move(next.failed));
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace tsvo::ui
