#pragma once

#include <QFont>

namespace tsvo::ui {

// `base` at the given point size and weight.
inline QFont sized_font(const QFont& base, double points, QFont::Weight weight)
{
    QFont font(base);
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace tsvo::ui
