#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include <QString>

#include "command.hpp"
#include "interrupt_guard.hpp"
#include "live_progress.hpp"
#include "services/rename_service.hpp"

namespace tsvo::cli {

// What a rename, undo or redo prints: the serial of its operation, or
// with --json the operation.
void print_operation(const QCommandLineParser& parser, Context& context, const Project& project, const QString& serial);

// Phase and files done of a rename on stderr when it is a terminal,
// rewritten in place and cleared when the rename ends, however it ends.
class FileProgress {
public:
    explicit FileProgress(std::ostream& err) : line_(err) {}

    // Nothing when stderr is not a terminal.
    std::function<void(const QString&, std::size_t, std::size_t)> callback();

    // Whether stderr is a terminal, where show() writes.
    bool live() const { return line_.live(); }
    // Replaces the line shown (only when live).
    void show(const std::string& line) { line_.show(line); }

private:
    LiveLine line_;
};

// What a rename, undo, redo or restore runs with on the command line:
// Ctrl-C stops it at its next file boundary and rolls it back, and its
// progress shows on a terminal. Live for the length of the run only.
struct InterruptibleRun {
    explicit InterruptibleRun(std::ostream& err) : progress(err)
    {
        callbacks.cancel = [this] { return guard.requested(); };
        callbacks.progress = progress.callback();
    }

    InterruptGuard guard;
    FileProgress progress;
    RenameCallbacks callbacks;
};

} // namespace tsvo::cli
