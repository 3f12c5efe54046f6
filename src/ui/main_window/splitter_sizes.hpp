#pragma once

#include <QList>

class QSplitter;

namespace tsvo::ui {

// Gives a splitter its initial sizes the first time it is shown. A splitter built hidden (inside a stacked page, or before its
// window is shown) has no real geometry yet, so sizes set then are spread
// over a placeholder width and lost. Each size is kept within its widget's
// minimum and maximum width (or height), so a fixed-width column gets its
// fixed width. The sizes are also set at once.
void set_initial_sizes(QSplitter* splitter, const QList<int>& sizes);

} // namespace tsvo::ui
