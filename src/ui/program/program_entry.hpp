#pragma once

#include <filesystem>
#include <optional>

#include <QApplication>
#include <QStringList>

namespace tsvo::ui {

// The project folder given on the command line: the first argument after
// the program, with "~" expanded, when it is a folder holding .tsvo.
// Anything else is ignored without a message.
std::optional<std::filesystem::path> project_argument(const QStringList& arguments);

// The first of the candidate families the font database lists, or nothing
// (the caller then keeps the system font).
std::optional<QString> choose_ui_font_family(const QStringList& candidates, const QStringList& available);

// The Qt application with the last-resort report: a failure escaping an
// event handler is logged as "Unhandled application exception" and shown
// once in a critical box; the event loop carries on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the report of a failure that escaped a handler.
void report_unhandled_failure(const QString& message, const QString& trace);

// The workspace program: logging, the Qt application with its look, the
// splash, the container and the main window, the start-up stages, the
// reveal. Returns the exit status.
int run_workspace(int argc, char** argv);

} // namespace tsvo::ui
