/*
 * Draws one self-overwriting status line on stderr and builds the text that goes on it. CountLine
 * keeps the newest counts and asks LiveLine whether a redraw is due before composing anything,
 * then hands the finished text to show(). Whether stderr is a terminal is settled once in the
 * constructor, and every later write depends on it. The shown_any_ flag tells whether a line is
 * standing that clear() has to erase.
 */
#include "live_progress.hpp"

#include "core/text.hpp"

#include <unistd.h>

#include <cstdio>
#include <ostream>

namespace tsvo::cli {

namespace {

// Back to the start of the line and erase it.
constexpr const char* ERASE_LINE = "\r\033[K";

} // namespace

LiveLine::LiveLine(std::ostream& err, std::chrono::milliseconds interval)
    : err_(err), live_(::isatty(STDERR_FILENO) == 1), interval_(interval)
{
}

LiveLine::~LiveLine()
{
    clear();
}

bool LiveLine::due() const
{
    return live_ && (!shown_any_ || interval_.count() <= 0 || Clock::now() - shown_at_ >= interval_);
}

void LiveLine::show(const std::string& line, bool always)
{
    // The always argument skips the interval, not the terminal check.
    if (!live_ || (!always && !due())) {
        return;
    }
    err_ << ERASE_LINE << line << std::flush;
    shown_at_ = Clock::now();
    shown_any_ = true;
}

void LiveLine::note(std::string_view text)
{
    if (!live_) {
        return;
    }
    err_ << ERASE_LINE << text << "\n" << std::flush;
    // The note must survive, so nothing counts as shown: clear() will not erase, and the next line
    // is due at once.
    shown_any_ = false;
}

void LiveLine::clear()
{
    if (live_ && shown_any_) {
        err_ << ERASE_LINE << std::flush;
        shown_any_ = false;
    }
}

std::string clock_text(std::int64_t seconds)
{
    char text[32];
    if (seconds >= 3600) {
        // Minutes wrap at 60 here: 3725 seconds gives 1:02:05.
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string bytes_rate_and_time_left(std::uint64_t done, std::uint64_t total,
                                     std::chrono::steady_clock::time_point started)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%.1f MB/s", rate / 1e6);
    std::string left = "--:--";
    // The subtraction is unsigned, so a done beyond total would wrap; the dashes stay instead.
    // With 3,000,000 bytes left at 2,000,000 a second, 1.5 + 0.5 gives 0:02.
    if (rate > 0 && total >= done) {
        left = clock_text(static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5));
    }
    return format_thousands(static_cast<std::int64_t>(done)).toStdString() + " of "
           + format_thousands(static_cast<std::int64_t>(total)).toStdString() + " bytes, " + rate_text + ", " + left
           + " left";
}

void CountLine::count(std::int64_t done, std::int64_t total, const QString& item)
{
    done_ = done;
    total_ = total;
    item_ = item;
    refresh();
}

void CountLine::bytes(std::uint64_t done, std::uint64_t total)
{
    bytes_done_ = done;
    bytes_total_ = total;
    bytes_known_ = true;
    refresh();
}

void CountLine::refresh()
{
    // The caller has already stored its values, so a skipped redraw loses nothing: the next one
    // shows the latest.
    if (!line_.due()) {
        return;
    }
    std::string text = format_thousands(done_).toStdString() + " of " + format_thousands(total_).toStdString() + " "
                       + unit_;
    if (bytes_known_) {
        text += ", " + bytes_rate_and_time_left(bytes_done_, bytes_total_, started_);
    }
    if (!item_.isEmpty()) {
        text += "  " + shortened_path(item_).toStdString();
    }
    line_.show(text);
}

QString shortened_path(const QString& path, qsizetype width)
{
    if (path.size() <= width) {
        return path;
    }
    // At width 60 this keeps the last 57 characters after the three dots.
    return QStringLiteral("...") + path.right(width - 3);
}

} // namespace tsvo::cli
