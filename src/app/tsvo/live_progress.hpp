#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <QString>

#include "interrupt_guard.hpp"

namespace tsvo::cli {

// One line of live progress on stderr when stderr is a terminal, rewritten
// in place and cleared when the line goes, however the operation it follows
// ends. Off a terminal every call writes nothing.
class LiveLine {
public:
    // Shows at most one line per `interval` (none: every line given).
    explicit LiveLine(std::ostream& err, std::chrono::milliseconds interval = std::chrono::milliseconds(0));
    ~LiveLine();
    LiveLine(const LiveLine&) = delete;
    LiveLine& operator=(const LiveLine&) = delete;

    // Whether stderr is a terminal, where the line is written.
    bool live() const { return live_; }

    // Whether a line given now would be shown: live, and the interval since
    // the last one has passed. Lets a caller skip composing the line.
    bool due() const;

    // Replaces the line shown; passed over while not due() unless `always`.
    void show(const std::string& line, bool always = false);

    // Puts `text` on a line of its own that stays; the live line resumes
    // below it.
    void note(std::string_view text);

    // Removes the line shown.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    std::ostream& err_;
    bool live_;
    std::chrono::milliseconds interval_;
    Clock::time_point shown_at_{};
    bool shown_any_ = false;
};

// "1:05" or "2:03:05".
std::string clock_text(std::int64_t seconds);

// "1,048,576 of 8,388,608 bytes, 312.5 MB/s, 0:03 left" for work that
// started at `started`.
std::string bytes_rate_and_time_left(std::uint64_t done, std::uint64_t total,
                                     std::chrono::steady_clock::time_point started);

// A live line of items done of all ("3 of 40 files"), with the bytes,
// rate and time left once a byte count has come, and the item just
// handled. Feed it from an operation's progress and byte callbacks.
class CountLine {
public:
    // `unit` names what is counted: "files", "items".
    CountLine(LiveLine& line, std::string unit) : line_(line), unit_(std::move(unit)) {}

    bool live() const { return line_.live(); }
    void count(std::int64_t done, std::int64_t total, const QString& item);
    void bytes(std::uint64_t done, std::uint64_t total);

private:
    void refresh();

    LiveLine& line_;
    std::string unit_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    std::uint64_t bytes_done_ = 0;
    std::uint64_t bytes_total_ = 0;
    bool bytes_known_ = false;
    QString item_;
};

// The progress and byte callbacks of an operation (any callbacks with
// `progress(current, total, item)` and `bytes(done, total)`) feeding
// `line`; none off a terminal.
template <typename Callbacks>
Callbacks count_line_callbacks(CountLine& line)
{
    Callbacks callbacks;
    if (!line.live()) {
        return callbacks;
    }
    callbacks.progress = [&line](std::int64_t current, std::int64_t total, const QString& item) {
        line.count(current, total, item);
    };
    callbacks.bytes = [&line](std::uint64_t done, std::uint64_t total) { line.bytes(done, total); };
    return callbacks;
}

// A project-relative path cut to its last `width` characters for the live
// line ("..." then the end of it).
QString shortened_path(const QString& path, qsizetype width = 60);

// What an operation run under Ctrl-C polls: true once Ctrl-C was pressed.
using CancelPoll = std::function<bool()>;

// Runs `operation(cancel)` while Ctrl-C asks it to stop at its next safe
// point (see InterruptGuard) instead of ending the program. The first time
// `cancel` sees the request it puts `notice`, when there is one, on the
// terminal. The live line is cleared when the operation returns or throws,
// and the previous Ctrl-C handler comes back.
template <typename Operation>
decltype(auto) run_interruptible(LiveLine& line, Operation&& operation, std::string_view notice = {})
{
    const InterruptGuard guard;
    struct ClearAtEnd {
        LiveLine& line;
        ~ClearAtEnd() { line.clear(); }
    } const clear_at_end{line};
    bool noticed = false;
    const CancelPoll cancel = [&guard, &line, notice, &noticed] {
        if (!guard.requested()) {
            return false;
        }
        if (!noticed && !notice.empty()) {
            line.note(notice);
        }
        noticed = true;
        return true;
    };
    return std::forward<Operation>(operation)(cancel);
}

// What a file-by-file operation says once Ctrl-C is seen.
inline constexpr std::string_view CANCELLING_AFTER_FILE = "Cancelling after the current file\u2026";

} // namespace tsvo::cli
