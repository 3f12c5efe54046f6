#pragma once

#include <QWidget>

namespace tsvo::ui {

// A one-pixel frame over the video marking the safe area; lets every mouse
// event through to the video below.
class SafeFrameGuide : public QWidget {
    Q_OBJECT

public:
    explicit SafeFrameGuide(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tsvo::ui
