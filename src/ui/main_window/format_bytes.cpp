#include "ui/main_window/format_bytes.hpp"

#include <array>
#include <charconv>
#include <string>

namespace tsvo::ui {

namespace {

constexpr std::array<const char*, 6> UNITS = {"B", "KB", "MB", "GB", "TB", "PB"};

// Fixed-point text of a non-negative amount, correctly rounded (exact ties
// to even) and always with "." as the decimal point.
std::string fixed_text(double amount, int decimals)
{
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// Puts "," between groups of three digits of the integer part.
std::string with_thousands(const std::string& text)
{
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string rest = point == std::string::npos ? std::string() : text.substr(point);
    std::string grouped;
    for (std::size_t index = 0; index < whole.size(); ++index) {
        if (index > 0 && (whole.size() - index) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(whole[index]);
    }
    return grouped + rest;
}

} // namespace

QString format_bytes(std::int64_t value)
{
    double amount = value < 0 ? 0.0 : static_cast<double>(value);
    std::size_t unit = 0;
    while (amount >= 1024.0 && unit + 1 < UNITS.size()) {
        amount /= 1024.0;
        ++unit;
    }
    const std::string number = with_thousands(fixed_text(amount, amount >= 100.0 ? 0 : 1));
    return QString::fromStdString(number) + QLatin1Char(' ') + QLatin1String(UNITS[unit]);
}

} // namespace tsvo::ui
