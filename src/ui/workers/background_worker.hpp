#pragma once

#include <utility>

#include <QString>
#include <QThread>
#include <QVariant>

#include "ui/workers/worker_control.hpp"

namespace tsvo::ui {

// A thread that runs one operation and reports back on the thread that
// owns it (the GUI thread) through queued signals. No failure leaves the
// worker thread: every exception is caught, logged under
// "tessivar_file_vexo.workers" and reported as `failed` with its message
// text and whether it was an OperationCancelled. The operation never
// touches a widget.
//
// Destroying a worker whose thread still runs waits for it to finish.
class BackgroundWorker : public QThread {
    Q_OBJECT

public:
    ~BackgroundWorker() override;

    // Whether pause, resume and cancel apply (the controllable workers).
    virtual bool is_controllable() const { return false; }

    // What the log says when the operation fails, e.g. "Project scan failed".
    const QString& failure_log_message() const { return failure_log_message_; }

Q_SIGNALS:
    // The operation's result; an invalid QVariant for operations without one.
    void succeeded(const QVariant& result);
    // The failure's message; `cancelled` when it was an OperationCancelled.
    void failed(const QString& message, bool cancelled);

protected:
    BackgroundWorker(QString failure_log_message, QObject* parent);

    // Runs on the worker thread. Exceptions are reported as `failed`.
    virtual QVariant execute() = 0;

private:
    void run() final;

    QString failure_log_message_;
};

// A worker whose operation receives the progress, cancel and pause
// controls. pause(), resume() and cancel() are called on the GUI thread.
class ControllableWorker : public BackgroundWorker {
    Q_OBJECT

public:
    bool is_controllable() const override { return true; }

    void pause() { control_.pause(); }
    void resume() { control_.resume(); }
    // Also releases a paused operation at once.
    void cancel() { control_.cancel(); }

    bool is_paused() const { return !control_.is_running(); }
    bool is_cancel_requested() const { return control_.is_cancelled(); }

protected:
    ControllableWorker(QString failure_log_message, QObject* parent)
        : BackgroundWorker(std::move(failure_log_message), parent)
    {
    }

    CancelQuery cancel_query() const
    {
        return [this] { return control_.is_cancelled(); };
    }
    PauseWait pause_point() const
    {
        return [this] { control_.wait_if_paused(); };
    }

private:
    WorkerControl control_;
};

} // namespace tsvo::ui
