#include "live_progress.hpp"

#include <unistd.h>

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
    shown_any_ = false;
}

void LiveLine::clear()
{
    if (live_ && shown_any_) {
        err_ << ERASE_LINE << std::flush;
        shown_any_ = false;
    }
}

QString shortened_path(const QString& path, qsizetype width)
{
    if (path.size() <= width) {
        return path;
    }
    return QStringLiteral("...") + path.right(width - 3);
}

} // namespace tsvo::cli
