#pragma once

#include <cstdint>
#include <vector>

#include <QDate>
#include <QString>

#include "core/records/history_records.hpp"

namespace tsvo::rename {

// Refuses a template that cannot be rendered, before any name is: fields
// that are not rename fields (named, sorted), a template without {serial},
// then braces that are not part of a rename field. Throws
// UnsafeFileOperationError with the operator-facing message.
void check_template(const QString& name_template);

// The serial as the pattern writes it: zero-padded to the padding clamped
// to 1..12 digits; a longer number is written in full.
QString format_serial(std::int64_t serial, std::int64_t padding);

// The separator {separator} stands for and names are tidied with: the
// pattern's own, or "_" when it is empty.
QString effective_separator(const RenamePattern& pattern);

// Renders base names of one pattern, its template read once.
class BaseNameRenderer {
public:
    // The template must have passed check_template().
    explicit BaseNameRenderer(const RenamePattern& pattern);

    // See render_base_name().
    QString render(std::int64_t serial, const QDate& today) const;

private:
    struct Segment {
        QString literal;
        QString field;   // empty for a literal
    };

    RenamePattern pattern_;
    QString separator_;
    std::vector<Segment> segments_;
};

// The base name of one group: every field substituted, surrounding blanks
// trimmed, runs of the separator collapsed into one and every character of
// the separator stripped from both ends. `today` gives {date}. The template
// must have passed check_template().
QString render_base_name(const RenamePattern& pattern, std::int64_t serial, const QDate& today);

} // namespace tsvo::rename
