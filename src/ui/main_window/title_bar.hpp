#pragma once

#include <array>

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace tsvo::ui {

// The 38 px bar across the top of the window: icon, product name, the open
// project's name and path, four project metrics, the status indicator and
// the "Open" and "Create Vexo" buttons.
class TitleBar : public QFrame {
public:
    static constexpr int HEIGHT = 38;
    // The application mark before the product name.
    static constexpr int ICON_SIZE = 20;
    static constexpr int METRIC_WIDTH = 65;
    // Captions of the metric blocks, left to right.
    static inline const std::array<QString, 4> METRIC_CAPTIONS = {
        QStringLiteral("ASSETS"), QStringLiteral("FOLDERS"), QStringLiteral("STORAGE"), QStringLiteral("AVAILABLE")};

    explicit TitleBar(QWidget* parent = nullptr);

    QLabel* icon_label() const { return icon_; }
    QLabel* app_title() const { return app_title_; }
    QLabel* project_title() const { return project_title_; }
    QLabel* project_path() const { return project_path_; }
    // The value label under METRIC_CAPTIONS[index].
    QLabel* metric_value(std::size_t index) const { return metric_values_.at(index); }
    QLabel* status_indicator() const { return status_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* create_button() const { return create_; }

private:
    QLabel* icon_;
    QLabel* app_title_;
    QLabel* project_title_;
    QLabel* project_path_;
    std::array<QLabel*, 4> metric_values_{};
    QLabel* status_;
    QPushButton* open_;
    QPushButton* create_;
};

} // namespace tsvo::ui
