/*
 * Supplies the fixed data behind the window's actions and its View and Help menus. The action
 * table is built once from pairs of text and shortcuts, and each entry's key is derived from its
 * text, so changing a text can also change the key it is stored under. The guide address and the
 * About text are worked out anew on each call.
 */
#include "ui/main_window/window_actions.hpp"

#include <filesystem>

#include "core/constants.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::ui {

namespace {

// The platform decides these bindings, so the list can hold several sequences for one action, or
// none.
QList<QKeySequence> keys(QKeySequence::StandardKey standard)
{
    return QKeySequence::keyBindings(standard);
}

// Portable text is read the same way on every platform and in every language, unlike native text.
QList<QKeySequence> keys(const char* portable)
{
    return {QKeySequence(QString::fromLatin1(portable), QKeySequence::PortableText)};
}

// A string_view need not end in a null character, so its size is passed along.
QString text_of(std::string_view value)
{
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

std::vector<WindowActionDefinition> build_definitions()
{
    const std::vector<std::pair<const char*, QList<QKeySequence>>> table = {
        {"Open Project", keys(QKeySequence::Open)},
        {"Create Project Vexo", keys(QKeySequence::New)},
        {"Scan Project", keys("Ctrl+Shift+S")},
        {"Undo Latest Rename", keys(QKeySequence::Undo)},
        {"Redo Latest Rename", keys(QKeySequence::Redo)},
        {"Rename", keys("Ctrl+Shift+R")},
        {"Import", keys("Ctrl+I")},
        {"Clone", keys("Ctrl+Shift+C")},
        {"Recovery", keys("Ctrl+Shift+E")},
        {"Search", keys(QKeySequence::Find)},
        {"Run Active Workflow", keys("Ctrl+Return")},
        {"Stop Active Workflow", keys("Esc")},
        {"Previous Panel", keys("Ctrl+Shift+Tab")},
        {"Next Panel", keys("Ctrl+Tab")},
#ifdef Q_OS_MACOS
        {"Full Screen", keys("Ctrl+Meta+F")},
#else
        {"Full Screen", keys("F11")},
#endif
    };
    std::vector<WindowActionDefinition> definitions;
    for (const auto& [text, shortcuts] : table) {
        const QString label = QString::fromLatin1(text);
        definitions.push_back({label, action_key_for_text(label), shortcuts});
    }
    return definitions;
}

} // namespace

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// Standard bindings come from Qt's platform theme, so the first call belongs after the application
// object is created.
const std::vector<WindowActionDefinition>& window_action_definitions()
{
    static const std::vector<WindowActionDefinition> definitions = build_definitions();
    return definitions;
}

QString action_key_for_text(const QString& text)
{
    if (text == QLatin1String("Scan Project")) {
        return QStringLiteral("Scan");
    }
    // "Undo Latest Rename" becomes "Undo", while plain "Rename" lacks the removed phrase and stays
    // whole.
    QString key = text;
    return key.remove(QStringLiteral(" Latest Rename"));
}

const std::vector<ViewPageEntry>& view_page_entries()
{
    static const std::vector<ViewPageEntry> entries = {
        {QStringLiteral("dashboard"), QKeySequence(QStringLiteral("Ctrl+1"))},
        {QStringLiteral("project"), QKeySequence(QStringLiteral("Ctrl+2"))},
        {QStringLiteral("scanner"), QKeySequence(QStringLiteral("Ctrl+3"))},
        {QStringLiteral("intelligence"), QKeySequence(QStringLiteral("Ctrl+4"))},
        {QStringLiteral("smart_assign"), QKeySequence(QStringLiteral("Ctrl+5"))},
        {QStringLiteral("recovery"), QKeySequence(QStringLiteral("Ctrl+6"))},
        {QStringLiteral("clone"), QKeySequence(QStringLiteral("Ctrl+7"))},
        {QStringLiteral("health"), QKeySequence(QStringLiteral("Ctrl+8"))},
        {QStringLiteral("reports"), QKeySequence(QStringLiteral("Ctrl+9"))},
    };
    return entries;
}

QUrl user_guide_url()
{
    for (const char* relative :
         {"docs/Tessivar-Production-Vexo-User-Guide.pdf", "output/pdf/Tessivar-Production-Vexo-User-Guide.pdf"}) {
        const std::filesystem::path path = resource_path(relative);
        std::error_code error;
        // The overload with an error code does not throw: a path that cannot be examined counts as
        // absent and the next candidate is tried.
        if (std::filesystem::is_regular_file(path, error)) {
            return QUrl::fromLocalFile(QString::fromStdString(path.string()));
        }
    }
    return QUrl(DOCUMENTATION_URL);
}

QString about_text()
{
    // The values are escaped because the text is rich text. Passing all three to one arg() call
    // fills the places in a single pass, so a "%2" inside a value is not replaced in turn.
    return QStringLiteral("<b>%1</b><br>Version %2<br><br>Professional Film Asset Intelligence Platform<br>%3")
        .arg(text_of(APP_DISPLAY_NAME).toHtmlEscaped(), text_of(APP_VERSION).toHtmlEscaped(),
             text_of(COMPANY_NAME).toHtmlEscaped());
}

} // namespace tsvo::ui
