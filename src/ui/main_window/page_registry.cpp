/*
 * Holds the fixed table of module pages and answers lookups and ordering questions about it. The
 * table and the tree order are built once, on first use, and not changed afterwards, so returned
 * references and entry pointers stay valid while the program runs. Two orders exist side by side:
 * the table order, which drives cycling, and a separate order for the navigation tree. The key
 * "database" has an entry and a tree row but is left out of cycling and shows the settings page.
 */
#include "ui/main_window/page_registry.hpp"

#include <algorithm>

namespace tsvo::ui {

namespace {

// Row order matters: cycling follows it, so moving a row changes which page comes next. Fields are
// filled by position, so a value left out would shift the ones after it.
std::vector<ModulePageEntry> build_entries()
{
    // key, title, mark, tab, tree title, icon, children
    return {
        {"dashboard", "Dashboard", "\u25A6", "DASHBOARD", "Dashboard", "dashboard.svg",
         {"Search", "Quick Actions", "Status"}},
        {"project", "Project Vexo", "\u25C7", "PROJECT", "Project Vexo", "project-vexo.svg", {"Foundation", "Databases"}},
        {"workflow", "Workflow Vexo", "\u2318", "WORKFLOW", "Workflow Vexo", "workflow-vexo.svg",
         {"Presets", "Nodes", "Validation", "Templates"}},
        {"library", "Library Explorer", "\u25A4", "LIBRARY", "Library Explorer", "library-explorer.svg",
         {"Folders", "Favorites", "Folder Vexo", "History"}},
        {"scanner", "Import & Scanner", "\u2301", "IMPORT & SCAN", "Import & Scanner", "scanner.svg",
         {"Sources", "Indexing"}},
        {"intelligence", "Asset Intelligence", "\u25C8", "INTELLIGENCE", "Asset Intelligence", "universal-import.svg",
         {"Assets", "Metadata"}},
        {"smart_assign", "Smart Assign", "\u21E2", "SMART ASSIGN", "Smart Assign", "automation.svg",
         {"Preview", "Apply"}},
        {"live_watch", "Live Folder Watch", "\u25C9", "LIVE WATCH", "Live Folder Watch", "verification.svg",
         {"Folders", "Events"}},
        {"rename", "Rename Vexo", "\u2934", "RENAME", "Rename Vexo", "rename-vexo.svg", {"Groups", "Pattern", "Preview"}},
        {"serial_engine", "Persistent Serial Engine", "#", "", "Persistent Serial", "system-logs.svg",
         {"Scopes", "Counters"}},
        {"undo", "Undo Vexo", "\u21B6", "", "Undo Vexo", "undo-vexo.svg", {"Undo", "Redo"}},
        {"time_machine", "Time Machine", "\u25F7", "", "Time Machine", "system-logs.svg", {"Timeline", "Restore"}},
        {"recovery", "Recovery Vexo", "\u25CE", "RECOVERY", "Recovery Vexo", "recovery-vexo.svg",
         {"Scan", "Preview", "Restore"}},
        {"clone", "Verified Clone Vexo", "\u221E", "CLONE", "Verified Clone Vexo", "clone-vexo.svg", {"Modes", "Verify"}},
        {"health", "Health Vexo", "\u25C9", "VERIFY", "Health Vexo", "health-vexo.svg", {"Scores", "Schedule"}},
        {"reports", "Reports Vexo", "\u21E9", "EXPORT", "Reports Vexo", "reports-vexo.svg", {"PDF", "CSV", "JSON", "HTML"}},
        {"history", "History & Undo", "\u224B", "HISTORY", "History Vexo", "history-vexo.svg", {"Audit", "Operations"}},
        {"settings", "Settings", "\u2699", "SETTINGS", "Settings", "settings-premium.svg", {"Preferences", "Shortcuts"}},
        {"quality", "Quality & Release", "\u2713", "", "Quality & Release", "quality.svg", {"QA", "Updates", "Release"}},
        {"database", "Database", "\u25A4", "", "Database", "database.svg", {"Backup", "Repair", "Optimize"}},
    };
}

} // namespace

const std::vector<ModulePageEntry>& module_page_entries()
{
    static const std::vector<ModulePageEntry> entries = build_entries();
    return entries;
}

const ModulePageEntry* find_module_page(const QString& key)
{
    const auto& entries = module_page_entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.key == key; });
    return found == entries.end() ? nullptr : &*found;
}

const QStringList& module_tree_order()
{
    // Kept by hand apart from the table: "history" follows "serial_engine" here but "reports"
    // there. A key added here needs a table entry too, because the tree uses the lookup result
    // directly.
    static const QStringList order = {
        "dashboard", "project", "workflow",     "library",  "scanner",  "intelligence", "smart_assign",
        "live_watch", "rename", "serial_engine", "history", "undo",     "time_machine", "recovery",
        "clone",     "health",  "reports",      "database", "settings", "quality",
    };
    return order;
}

QStringList cycling_keys()
{
    QStringList keys;
    for (const auto& entry : module_page_entries()) {
        if (entry.key != DATABASE_KEY) {
            keys.append(entry.key);
        }
    }
    return keys;
}

QString page_key_for(const QString& key)
{
    return key == DATABASE_KEY ? SETTINGS_KEY : key;
}

QString step_page_key(const QString& current, int step)
{
    const QStringList keys = cycling_keys();
    const auto count = static_cast<int>(keys.size());
    // `indexOf` gives -1 for an unknown key, which `max` turns into 0. That covers "database" too,
    // so it steps from the dashboard unless mapped with `page_key_for` first.
    const auto position = std::max(0, static_cast<int>(keys.indexOf(current)));
    // `%` keeps the sign of a negative left side, hence the added `count`. With 19 keys, -1 from
    // "dashboard" gives (-1 + 19) % 19 = 18, "quality", and +1 from there gives 19 % 19 = 0.
    const int next = ((position + step) % count + count) % count;
    return keys.at(next);
}

} // namespace tsvo::ui
