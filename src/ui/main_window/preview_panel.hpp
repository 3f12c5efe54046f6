#pragma once

#include <vector>

#include <QFrame>

class QLabel;
class QPushButton;

namespace tsvo::ui {

class AssetPreviewWidget;
class PanelHeader;

// The compact preview column of the module workspace: the "Asset Preview"
// header, the preview widget and the 28 px viewer toolbar with its seven
// tool buttons and the preview status label.
class PreviewPanel : public QFrame {
    Q_OBJECT

public:
    static inline const QString FIT_DETAIL = QStringLiteral("FIT");
    static inline const QString ACTUAL_SIZE_DETAIL = QStringLiteral("100%  \u2022  1:1");

    explicit PreviewPanel(QWidget* parent = nullptr);

    PanelHeader* header() const { return header_; }
    AssetPreviewWidget* preview() const { return preview_; }
    QFrame* toolbar() const { return toolbar_; }
    // The toolbar buttons, left to right: ⌖ ↔ 1:1 − + H ⛶.
    const std::vector<QPushButton*>& tool_buttons() const { return buttons_; }
    QLabel* status_label() const { return status_; }

    // Turns the preview's fit to view on or off and shows it in the header.
    void set_fit_to_view(bool enabled);

private:
    // The header's detail: the scale the image is drawn at ("FIT  •  42%",
    // "100%  •  1:1", "195%"), or "FIT" / "100%  •  1:1" without an image.
    void show_scale();

    PanelHeader* header_;
    AssetPreviewWidget* preview_;
    QFrame* toolbar_;
    std::vector<QPushButton*> buttons_;
    QLabel* status_;
};

} // namespace tsvo::ui
