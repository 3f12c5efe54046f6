#include "ui/preview/safe_frame_guide.hpp"

#include <QPainter>

namespace tsvo::ui {

SafeFrameGuide::SafeFrameGuide(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SafeFrameGuide"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void SafeFrameGuide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(210, 210, 210, 125), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tsvo::ui
