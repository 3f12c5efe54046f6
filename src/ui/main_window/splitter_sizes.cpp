#include "ui/main_window/splitter_sizes.hpp"

#include <algorithm>

#include <QEvent>
#include <QSplitter>

namespace tsvo::ui {

namespace {

QList<int> within_limits(const QSplitter& splitter, QList<int> sizes)
{
    const bool horizontal = splitter.orientation() == Qt::Horizontal;
    for (int index = 0; index < sizes.size() && index < splitter.count(); ++index) {
        const QWidget* widget = splitter.widget(index);
        const int low = horizontal ? widget->minimumWidth() : widget->minimumHeight();
        const int high = horizontal ? widget->maximumWidth() : widget->maximumHeight();
        sizes[index] = std::clamp(sizes[index], low, std::max(low, high));
    }
    return sizes;
}

// Applies the sizes when the splitter is first shown, then removes itself.
// Pending resizes reach a widget before it becomes visible, so by then it
// has the geometry of its place in the window.
class FirstLayoutSizes : public QObject {
public:
    FirstLayoutSizes(QSplitter* splitter, QList<int> sizes) : QObject(splitter), sizes_(std::move(sizes)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* splitter = static_cast<QSplitter*>(watched);
        if (event->type() == QEvent::Show) {
            splitter->removeEventFilter(this);
            splitter->setSizes(within_limits(*splitter, sizes_));
            deleteLater();
        }
        return false;
    }

private:
    QList<int> sizes_;
};

} // namespace

void set_initial_sizes(QSplitter* splitter, const QList<int>& sizes)
{
    splitter->setSizes(sizes);
    splitter->installEventFilter(new FirstLayoutSizes(splitter, sizes));
}

} // namespace tsvo::ui
