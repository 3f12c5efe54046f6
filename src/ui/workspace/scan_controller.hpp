#pragma once

#include <functional>

#include <QObject>

namespace tsvo {
class ApplicationContainer;
}

namespace tsvo::ui {

class MainWindow;
class WorkerSet;

// "Scan Project" from the menu and its shortcut: runs the scanner on the
// scan slot's worker, which the operator can pause, resume and cancel, and
// shows the result when it ends.
class ScanController : public QObject {
public:
    ScanController(ApplicationContainer& container, MainWindow& window, WorkerSet& workers);

    void scan_project();

private:
    ApplicationContainer& container_;
    MainWindow& window_;
    WorkerSet& workers_;
};

} // namespace tsvo::ui
