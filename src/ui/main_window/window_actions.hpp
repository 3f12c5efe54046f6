#pragma once

#include <vector>

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QUrl>

namespace tsvo::ui {

// One of the window-wide actions: its text, the key it is kept and rebound
// under, and its default shortcuts.
struct WindowActionDefinition {
    QString text{};
    QString key{};
    QList<QKeySequence> shortcuts{};
};

// The fifteen window-wide actions in order.
const std::vector<WindowActionDefinition>& window_action_definitions();

// The key an action is kept under: its text without " Latest Rename",
// except "Scan Project", which is "Scan".
QString action_key_for_text(const QString& text);

// The View menu's page entries with their shortcuts (Ctrl+1 … Ctrl+9).
struct ViewPageEntry {
    QString key{};
    QKeySequence shortcut{};
};
const std::vector<ViewPageEntry>& view_page_entries();

// Where the Help menu points.
inline const QString SUPPORT_ADDRESS = QStringLiteral("support@tessivar.com");
inline const QString WEBSITE_URL = QStringLiteral("https://www.tessivar.com/production-vexo");
inline const QString DOCUMENTATION_URL = QStringLiteral("https://www.tessivar.com/production-vexo/docs");

// The user guide: the first of the bundled guide files that exists, else
// the documentation pages of the website.
QUrl user_guide_url();

// The About box's rich text.
QString about_text();

} // namespace tsvo::ui
