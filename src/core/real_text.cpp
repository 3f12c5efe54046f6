#include "core/real_text.hpp"

#include <array>
#include <charconv>
#include <string_view>

namespace tsvo {

QString real_text(double value)
{
    // Fixed notation without a precision is the shortest round-trip form;
    // 330 characters hold the longest one (denormals).
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const bool finite = text.find_first_of("0123456789") != std::string_view::npos;
    if (finite && !out.contains(QLatin1Char('.'))) {
        out += QStringLiteral(".0");
    }
    return out;
}

} // namespace tsvo
