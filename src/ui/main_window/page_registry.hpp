#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace tsvo::ui {

// One module key of the workspace and everything the navigation shows for it.
struct ModulePageEntry {
    QString key{};
    QString title{};       // inspector title, viewer header title and View menu entry
    QString mark{};        // inspector mark
    QString tab{};         // workflow tab label; empty when the key has no tab
    QString tree_title{};  // module tree row title
    QString icon_file{};   // file in assets/icons/modules
    QStringList children{};

    bool operator==(const ModulePageEntry&) const = default;
};

inline const QString DASHBOARD_KEY = QStringLiteral("dashboard");
inline const QString DATABASE_KEY = QStringLiteral("database");
inline const QString SETTINGS_KEY = QStringLiteral("settings");

// Every module key in title-table order, the alias "database" last. The
// order without the alias is the order of page cycling and of the tabs.
const std::vector<ModulePageEntry>& module_page_entries();

// The entry of a key, or nullptr when the key is unknown.
const ModulePageEntry* find_module_page(const QString& key);

// The keys of the module tree, top to bottom.
const QStringList& module_tree_order();

// The keys in cycling order: every key but the alias "database".
QStringList cycling_keys();

// The page a key shows: "database" shows "settings"; others show themselves.
QString page_key_for(const QString& key);

// The key `step` positions after `current` in cycling order (negative steps
// go back), wrapping at both ends. An unknown key counts as "dashboard".
QString step_page_key(const QString& current, int step);

} // namespace tsvo::ui
