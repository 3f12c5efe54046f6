#pragma once

#include <QFrame>

class QLabel;
class QStackedWidget;

namespace tsvo::ui {

// The inspector column: a 61 px title bar with the module mark, title and
// state over the stack of built module pages.
class InspectorPanel : public QFrame {
public:
    static constexpr int TITLE_BAR_HEIGHT = 61;

    explicit InspectorPanel(QWidget* parent = nullptr);

    QFrame* title_bar() const { return title_bar_; }
    QLabel* mark_label() const { return mark_; }
    QLabel* title_label() const { return title_; }
    QLabel* state_label() const { return state_; }
    QStackedWidget* pages() const { return pages_; }

    void set_module(const QString& mark, const QString& title);

private:
    QFrame* title_bar_;
    QLabel* mark_;
    QLabel* title_;
    QLabel* state_;
    QStackedWidget* pages_;
};

} // namespace tsvo::ui
