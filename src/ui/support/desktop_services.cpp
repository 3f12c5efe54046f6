/*
 * Routes link opening through one process-wide pointer, falling back to a Qt implementation built
 * on first use while that pointer is null.
 */
#include "ui/support/desktop_services.hpp"

#include <QDesktopServices>

namespace tsvo::ui {

namespace {

DesktopServices* replacement_services = nullptr;

} // namespace

DesktopServices& desktop_services()
{
    static QtDesktopServices qt_services;
    return replacement_services != nullptr ? *replacement_services : qt_services;
}

DesktopServices* set_desktop_services(DesktopServices* replacement)
{
    // Handing back the old pointer lets nested replacements be undone in reverse order.
    DesktopServices* previous = replacement_services;
    replacement_services = replacement;
    return previous;
}

bool QtDesktopServices::open_url(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool RecordingDesktopServices::open_url(const QUrl& url)
{
    opened.push_back(url);
    return result;
}

} // namespace tsvo::ui
