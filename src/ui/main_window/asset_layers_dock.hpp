#pragma once

#include <functional>

#include <QFrame>

class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace tsvo::ui {

class PanelHeader;

// The collapsible "Asset Layers" dock under the module sidebar: a header
// with the asset count and the collapse toggle, and a body (at most 300 px)
// with the search row over the asset tree. Starts collapsed.
class AssetLayersDock : public QFrame {
public:
    static constexpr int BODY_MAX_HEIGHT = 300;

    // `on_refresh` runs when the "↻" button is clicked.
    explicit AssetLayersDock(std::function<void()> on_refresh, QWidget* parent = nullptr);

    PanelHeader* header() const { return header_; }
    QToolButton* toggle() const { return toggle_; }
    QFrame* body() const { return body_; }
    QLineEdit* search() const { return search_; }
    QPushButton* refresh_button() const { return refresh_; }
    QTreeWidget* tree() const { return tree_; }

    // Shows or hides the body, turning the arrow and the tooltip with it.
    void set_expanded(bool expanded);

private:
    PanelHeader* header_;
    QToolButton* toggle_;
    QFrame* body_;
    QLineEdit* search_;
    QPushButton* refresh_;
    QTreeWidget* tree_;
};

} // namespace tsvo::ui
