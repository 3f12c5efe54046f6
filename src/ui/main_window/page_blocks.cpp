/*
 * Builds the widgets that inspector pages are put together from. `inspector_page` makes the frame
 * of a page and returns a body layout ending in a stretch; callers fill a `section` with rows from
 * `field_row` and `button_row`, pass its frame to `add_section`, and close with
 * `finish_inspector`. Sections, rows, value labels, tables and tool buttons are created without a
 * parent, so they belong to the caller until a layout or parent takes them. The returned structs
 * hold plain pointers and own nothing.
 */
#include "ui/main_window/page_blocks.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tsvo::ui {

InspectorPageParts inspector_page(const QStringList& tabs, QWidget* parent)
{
    InspectorPageParts parts;
    parts.page = new QWidget(parent);
    parts.page->setObjectName(QStringLiteral("InspectorPage"));
    auto* layout = new QVBoxLayout(parts.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    parts.tab_strip = new QFrame(parts.page);
    parts.tab_strip->setObjectName(QStringLiteral("SubTabs"));
    parts.tab_strip->setFixedHeight(27);
    auto* strip = new QHBoxLayout(parts.tab_strip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    parts.tabs = new QButtonGroup(parts.tab_strip);
    parts.tabs->setExclusive(true);
    for (const QString& label : tabs) {
        auto* button = new QPushButton(label, parts.tab_strip);
        button->setCheckable(true);
        button->setProperty("subtab", true);
        parts.tabs->addButton(button);
        parts.tab_buttons.push_back(button);
        strip->addWidget(button, 1);
    }
    // An empty `tabs` list gives a strip with no buttons, and `front()` on an empty vector would
    // be undefined.
    if (!parts.tab_buttons.empty()) {
        parts.tab_buttons.front()->setChecked(true);
    }
    layout->addWidget(parts.tab_strip);

    auto* scroll = new QScrollArea(parts.page);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("InspectorPage"));
    parts.body = new QVBoxLayout(content);
    parts.body->setContentsMargins(0, 0, 0, 0);
    parts.body->setSpacing(0);
    parts.body->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return parts;
}

void add_section(QVBoxLayout* body, QWidget* section)
{
    // `count() - 1` is the index of the trailing stretch: with two sections and the stretch the
    // count is 3, so the new one goes in at 2. An empty layout gives -1, raised to 0.
    body->insertWidget(std::max(0, body->count() - 1), section);
}

void finish_inspector(QVBoxLayout* layout)
{
    const int last = layout->count() - 1;
    if (last >= 0 && layout->itemAt(last)->spacerItem() != nullptr) {
        // `takeAt` hands the item over to the caller, so it has to be deleted here. Dropping the
        // old stretch first keeps repeated calls from piling up spacers.
        delete layout->takeAt(last);
    }
    layout->addStretch(1);
}

SectionParts section(const QString& title)
{
    SectionParts parts;
    parts.frame = new QFrame;
    parts.frame->setObjectName(QStringLiteral("InspectorSection"));
    parts.layout = new QVBoxLayout(parts.frame);
    parts.layout->setContentsMargins(0, 0, 0, 7);
    parts.layout->setSpacing(0);
    parts.header = new QLabel(QStringLiteral("\u25BE  ") + title, parts.frame);
    parts.header->setObjectName(QStringLiteral("SectionHeader"));
    parts.header->setFixedHeight(28);
    parts.layout->addWidget(parts.header);
    return parts;
}

QWidget* field_row(const QString& label, QWidget* widget, bool tall)
{
    auto* row = new QWidget;
    row->setFixedHeight(tall ? 44 : 31);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 3, 10, 3);
    layout->setSpacing(6);
    auto* name = new QLabel(label, row);
    name->setObjectName(QStringLiteral("FieldLabel"));
    name->setMinimumWidth(116);
    auto* leader = new QLabel(QString(20, QChar(0x00B7)), row);
    leader->setObjectName(QStringLiteral("FieldLeader"));
    leader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(name);
    // Spare width is shared 1 to 2 between the leader and the widget, while the label has no
    // stretch of its own.
    layout->addWidget(leader, 1);
    layout->addWidget(widget, 2);
    return row;
}

QLabel* value_label(const QString& text, const QString& object_name)
{
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void repolish(QWidget* widget)
{
    // Qt matches style sheet selectors when a widget is polished, so a changed object name or
    // property may not show until this round trip.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void set_value_state(QLabel* label, const QString& object_name)
{
    // An unchanged name returns early and spares the style work, which keeps repeated calls with
    // the same state cheap.
    if (label->objectName() == object_name) {
        return;
    }
    label->setObjectName(object_name);
    repolish(label);
}

QWidget* button_row(const std::vector<QPushButton*>& buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 5, 10, 5);
    layout->setSpacing(5);
    for (QPushButton* button : buttons) {
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

QTableWidget* table(const QStringList& headers)
{
    auto* view = new QTableWidget(0, static_cast<int>(headers.size()));
    view->setHorizontalHeaderLabels(headers);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setVisible(false);
    view->setShowGrid(false);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return view;
}

QPushButton* tool_button(const QString& text, const QString& tooltip, std::function<void()> callback)
{
    auto* button = new QPushButton(text);
    button->setProperty("tool", true);
    button->setToolTip(tooltip);
    // An empty `callback` would throw when called, so it is left unconnected. The lambda drops the
    // checked flag that `clicked` sends, and with the button as context the connection ends with
    // it.
    if (callback) {
        QObject::connect(button, &QPushButton::clicked, button, [callback = std::move(callback)] { callback(); });
    }
    return button;
}

} // namespace tsvo::ui
