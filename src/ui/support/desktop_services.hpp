#pragma once

#include <vector>

#include <QUrl>

namespace tsvo::ui {

// Opens local files, web pages and mail messages with the desktop's
// default handlers. Every link the workspace opens goes through it.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // True when a handler took the link.
    virtual bool open_url(const QUrl& url) = 0;
};

// QDesktopServices::openUrl.
class QtDesktopServices : public DesktopServices {
public:
    bool open_url(const QUrl& url) override;
};

// A stand-in for tests: records every link and answers `result`.
class RecordingDesktopServices : public DesktopServices {
public:
    std::vector<QUrl> opened{};
    bool result = true;

    bool open_url(const QUrl& url) override;
};

// The services in use: the Qt ones unless replaced.
DesktopServices& desktop_services();
// Replaces the services in use (nullptr restores Qt's); returns the previous
// replacement. The caller keeps ownership.
DesktopServices* set_desktop_services(DesktopServices* replacement);

// Installs a replacement for the lifetime of the object.
class ScopedDesktopServices {
public:
    explicit ScopedDesktopServices(DesktopServices& replacement) : previous_(set_desktop_services(&replacement)) {}
    ~ScopedDesktopServices() { set_desktop_services(previous_); }
    ScopedDesktopServices(const ScopedDesktopServices&) = delete;
    ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

private:
    DesktopServices* previous_;
};

} // namespace tsvo::ui
