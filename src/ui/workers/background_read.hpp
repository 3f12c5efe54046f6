#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QObject>
#include <QString>

namespace tsvo::ui {

// Reads for the window that may wait on a database lock (a scan holding
// asset.db while it commits or analyses) run here, off the interface
// thread, so the window never waits on one. One read at a time: a request
// while a read runs waits and starts when that read has delivered, and a
// newer waiting request replaces an older one, so the last request always
// gets its answer. The result reaches `apply` on the interface thread; a
// failure reaches `failed` with its message. Not background work in the worker
// set's sense: closing the window does not ask about it, and destroying the
// reader waits for a read in flight.
class BackgroundRead : public QObject {
public:
    using FailureHandler = std::function<void(const QString& message)>;

    explicit BackgroundRead(QObject* parent = nullptr);
    ~BackgroundRead() override;
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Starts `read` on its own thread; false when it has to wait for the
    // read under way.
    template <typename T>
    bool start(std::function<T()> read, std::function<void(const T&)> apply, FailureHandler failed)
    {
        return start_erased(
            [read = std::move(read), apply = std::move(apply)]() -> std::function<void()> {
                auto result = std::make_shared<const T>(read());
                return [apply, result] { apply(*result); };
            },
            std::move(failed));
    }

    // A read is under way or waiting.
    bool running() const { return running_; }

private:
    // Runs on the reading thread; returns what to do on the interface thread.
    using ErasedRead = std::function<std::function<void()>()>;
    bool start_erased(ErasedRead read, FailureHandler failed);

    void launch(ErasedRead read, FailureHandler failed);

    struct Waiting {
        ErasedRead read;
        FailureHandler failed;
    };

    std::thread thread_;
    bool running_ = false;
    std::optional<Waiting> waiting_;
};

} // namespace tsvo::ui
