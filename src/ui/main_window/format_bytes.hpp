#pragma once

#include <cstdint>

#include <QString>

namespace tsvo::ui {

// A byte count as the workspace shows it: "0.0 B", "1,023 B", "1.5 KB",
// "100 KB", "1,024 PB". Negative counts show as 0. The amount is divided by
// 1024 through B, KB, MB, GB, TB and PB (never beyond PB); amounts of 100 or
// more print without decimals, smaller ones with one. Independent of the
// locale.
QString format_bytes(std::int64_t value);

} // namespace tsvo::ui
