#pragma once

#include <QString>

namespace tsvo {

// A real number as plain decimal text: the shortest form that reads back to
// the same double, always with at least one digit after the point and never
// with an exponent ("12.0", "0.125", "10000000000000000.0").
QString real_text(double value);

} // namespace tsvo
