/*
 * Reads a stored SQLite value as the type the caller asks for, and finds values in a result row by
 * position or name. The integer, real and string readers try the stored types in turn and fall
 * back to 0 or an empty string; the text and optional forms build on them. Only the optional forms
 * keep NULL apart from those fallbacks. Row lookups with operator[] throw for an unknown column
 * instead.
 */
#include "database/sqlite_value.hpp"

#include <charconv>
#include <stdexcept>

namespace tsvo::db {

namespace {

template <typename Number>
Number parse_leading_number(const std::string& text)
{
    // SQLite reads the longest numeric prefix of a text value and 0 otherwise.
    Number value{};
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first.
    while (begin != end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    if (begin != end && *begin == '+') {
        ++begin;
    }
    // The result code is ignored on purpose of the default: " +12abc" gives 12, while "abc" leaves
    // value at 0.
    std::from_chars(begin, end, value);
    return value;
}

} // namespace

std::int64_t Value::as_int() const
{
    if (const auto* v = std::get_if<std::int64_t>(&data_)) {
        return *v;
    }
    if (const auto* v = std::get_if<double>(&data_)) {
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(*v);
    }
    if (const auto* v = std::get_if<std::string>(&data_)) {
        return parse_leading_number<std::int64_t>(*v);
    }
    return 0;
}

double Value::as_double() const
{
    if (const auto* v = std::get_if<double>(&data_)) {
        return *v;
    }
    if (const auto* v = std::get_if<std::int64_t>(&data_)) {
        return static_cast<double>(*v);
    }
    if (const auto* v = std::get_if<std::string>(&data_)) {
        return parse_leading_number<double>(*v);
    }
    return 0.0;
}

std::string Value::as_string() const
{
    if (const auto* v = std::get_if<std::string>(&data_)) {
        return *v;
    }
    if (const auto* v = std::get_if<std::int64_t>(&data_)) {
        return std::to_string(*v);
    }
    if (const auto* v = std::get_if<double>(&data_)) {
        char buffer[64];
        // Writes the shortest text that reads back as the same double, so 2.0 becomes "2". No
        // terminator is written, hence the end taken from result.ptr.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *v);
        return std::string(buffer, result.ptr);
    }
    if (const auto* v = std::get_if<Blob>(&data_)) {
        return std::string(v->begin(), v->end());
    }
    return {};
}

QString Value::as_text() const
{
    return QString::fromStdString(as_string());
}

std::optional<QString> Value::as_optional_text() const
{
    if (is_null()) {
        return std::nullopt;
    }
    return as_text();
}

std::optional<std::int64_t> Value::as_optional_int() const
{
    if (is_null()) {
        return std::nullopt;
    }
    return as_int();
}

std::optional<double> Value::as_optional_double() const
{
    if (is_null()) {
        return std::nullopt;
    }
    return as_double();
}

const Value& Row::operator[](std::size_t index) const
{
    if (index >= values_.size()) {
        throw std::invalid_argument("Row has no column at position " + std::to_string(index));
    }
    return values_[index];
}

const Value& Row::operator[](std::string_view column) const
{
    // Names must match exactly, including case. If a join returns two columns called "id", the
    // first one wins; the second is reachable only by position.
    for (std::size_t i = 0; i < names_->size(); ++i) {
        if ((*names_)[i] == column) {
            return values_[i];
        }
    }
    throw std::invalid_argument("Row has no column named " + std::string(column));
}

bool Row::has(std::string_view column) const
{
    for (const auto& name : *names_) {
        if (name == column) {
            return true;
        }
    }
    return false;
}

} // namespace tsvo::db
