#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace tsvo::ui {

// The 28-pixel title bar above every workspace panel: grip "⠿", title, a
// stretch and a detail label callers change freely.
class PanelHeader : public QFrame {
    Q_OBJECT

public:
    static constexpr int HEIGHT = 28;

    explicit PanelHeader(const QString& title, const QString& detail = QString(), QWidget* parent = nullptr);

    QLabel* grip_label() const { return grip_; }
    QLabel* title_label() const { return title_; }
    QLabel* detail_label() const { return detail_; }

    // Inserts a tool (for example a collapse toggle) right before the detail.
    void add_tool(QWidget* widget);

private:
    QHBoxLayout* layout_;
    QLabel* grip_;
    QLabel* title_;
    QLabel* detail_;
};

} // namespace tsvo::ui
