#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

// The pieces every inspector page is assembled from, so pages share one
// look: a sub-tab strip over a scrolling body of sections, each section a
// header over dotted field rows and button rows.
namespace tsvo::ui {

// A page with its sub-tab strip and the body the sections go into.
struct InspectorPageParts {
    QWidget* page = nullptr;          // `InspectorPage`
    QFrame* tab_strip = nullptr;      // `SubTabs`, 27 px
    QButtonGroup* tabs = nullptr;     // exclusive; the first label starts checked
    std::vector<QPushButton*> tab_buttons{};
    QVBoxLayout* body = nullptr;      // starts with one trailing stretch
};

// A section frame and the layout its rows go into.
struct SectionParts {
    QFrame* frame = nullptr;     // `InspectorSection`
    QLabel* header = nullptr;    // `SectionHeader`, "▾  " + title, 28 px
    QVBoxLayout* layout = nullptr;
};

// A page widget with one checkable `subtab` button per label. The strip
// only marks the chosen label; it never changes the body.
InspectorPageParts inspector_page(const QStringList& tabs, QWidget* parent = nullptr);

// Puts a section just before the body's trailing stretch, so sections stack
// from the top.
void add_section(QVBoxLayout* body, QWidget* section);

// Removes a trailing spacer from the layout, if any, then appends one stretch.
void finish_inspector(QVBoxLayout* layout);

SectionParts section(const QString& title);

// A 31 px row (44 when tall): the label (`FieldLabel`, at least 116 px), a
// leader of twenty middle dots (`FieldLeader`) and the widget.
QWidget* field_row(const QString& label, QWidget* widget, bool tall = false);

// A read-only label selectable with the mouse.
QLabel* value_label(const QString& text = QStringLiteral("\u2014"),
                    const QString& object_name = QStringLiteral("FieldValue"));

// Moves a value label to another state name (`FieldValue`, `MutedValue`,
// `GoodValue`, `WarningValue`) and re-polishes it so the colour follows.
void set_value_state(QLabel* label, const QString& object_name);

// The buttons left-aligned in one row, then a stretch.
QWidget* button_row(const std::vector<QPushButton*>& buttons);

// A read-only table with one column per header and no rows.
QTableWidget* table(const QStringList& headers);

// A push button with the `tool` property that runs `callback` when clicked.
QPushButton* tool_button(const QString& text, const QString& tooltip, std::function<void()> callback = {});

// Re-applies the style sheet to a widget after one of its selectors changed.
void repolish(QWidget* widget);

} // namespace tsvo::ui
